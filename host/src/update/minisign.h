#pragma once
// Minisign signature verification (Ed25519 via libsodium), for everything the updater downloads.

#include <expected>
#include <string>
#include <string_view>

namespace app_lib::update {

// `public_key_text`: Base64 of a whole Minisign public key file (comment line and key line).
// `signature_text`: the text of a Minisign signature file (not Base64 of it); surrounding white space is
// ignored. Accepts pre-hashed ("ED", BLAKE2b-512) and legacy ("Ed") signatures and always checks the global
// signature over the trusted comment. Returns an English description of the first problem found.
std::expected<void, std::string> verify_signature(std::string_view public_key_text,
                                                  std::string_view signature_text, std::string_view data);

// verify_signature, and the trusted comment must name `version` in a tab-separated "version:<version>" field
// (as tools/release/publish signs): the signature binds the artifact to the version the manifest gives it, so
// an older signed bundle cannot be served under a newer number.
std::expected<void, std::string> verify_signed_release(std::string_view public_key_text,
                                                       std::string_view signature_text, std::string_view data,
                                                       std::string_view version);

} // namespace app_lib::update
