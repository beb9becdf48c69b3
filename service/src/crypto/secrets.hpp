#pragma once

#include <expected>
#include <string>
#include <string_view>

// Random identifiers, tokens and codes, and the hashes under which secrets are stored. libsodium must be
// initialised first (the service does it when it opens).
namespace service::crypto {

// 128 random bits as 32 lower-case hex digits: ids of records.
std::string random_id();
// 256 random bits, URL-safe base64 without padding: bearer tokens and upload tickets.
std::string random_token();
// Six random decimal digits: e-mail codes.
std::string random_code();
// BLAKE2b-256 of a high-entropy secret, as hex: how tokens are stored and looked up.
std::string hash_secret(std::string_view secret);
// BLAKE2b-256 keyed with `key` (crypto_generichash_KEYBYTES bytes), as hex: for low-entropy secrets such as
// six-digit codes, whose bare hash anyone holding the database could reverse by trying every value.
std::string keyed_hash(std::string_view key, std::string_view secret);
// A fresh random key for keyed_hash.
std::string random_key();

// argon2id with libsodium's interactive limits, in its self-describing text form.
std::expected<std::string, std::string> hash_password(std::string_view password);
bool verify_password(const std::string& stored_hash, std::string_view password);

} // namespace service::crypto
