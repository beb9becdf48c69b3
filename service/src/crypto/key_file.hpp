#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace service::crypto {

// The key in the file at `path`, made (random, mode 0600) on first use. A key of the wrong size is an error
// rather than replaced, since replacing it would silently invalidate whatever was hashed with it.
std::expected<std::string, std::string> load_or_create_key(const std::filesystem::path& path);

} // namespace service::crypto
