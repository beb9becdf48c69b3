#pragma once
// Whole-file reads and writes with the system's error text ("read /a/b: Is a directory"), never an exception.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace app_lib::files {

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// Creates the file or truncates it and writes `bytes`; no flush to stable storage.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Writes every byte to an open descriptor, retrying after interruptions; the error names `path`.
std::expected<void, std::string> write_all(int fd, std::string_view bytes, const std::filesystem::path& path);

// "{what} {path}: {system text for err}"
std::string os_error(std::string_view what, const std::filesystem::path& path, int err);
std::string os_error(std::string_view what, const std::filesystem::path& path, const std::error_code& ec);

} // namespace app_lib::files
