#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace service::release_files {

// The file under `root` that a request path names, or nothing when the path could lead outside `root`: empty,
// "." or ".." segments, hidden names, backslashes or NUL bytes are refused before the file system is asked,
// and a symbolic link that points elsewhere is refused after.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& root,
                                                    std::string_view relative);

// A content type by file extension for manifests, archives and signatures.
std::string_view content_type_for(const std::filesystem::path& file);

} // namespace service::release_files
