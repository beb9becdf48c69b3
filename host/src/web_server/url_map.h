#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace app_lib::web_server {

// The file a request path names inside `root`, or the HTTP status to answer instead (403 for a ".." component
// or a link that leads out of the root, 404 when there is no such regular file). The path is taken as it
// arrives: no percent-decoding. An empty path names the tasks page; a directory its "index.html".
std::expected<std::filesystem::path, int> map_url_to_file(const std::filesystem::path& root,
                                                          std::string_view path);

// The root's canonical form (all links resolved), or an empty path when it cannot be resolved.
std::filesystem::path real_root_of(const std::filesystem::path& root);

// The same with `real_root` from real_root_of, worked out once by a caller that maps many paths under one
// root (an empty one refuses every file with 403).
std::expected<std::filesystem::path, int> map_url_to_file(const std::filesystem::path& root,
                                                          const std::filesystem::path& real_root,
                                                          std::string_view path);

} // namespace app_lib::web_server
