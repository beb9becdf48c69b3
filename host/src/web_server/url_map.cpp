#include "web_server/url_map.h"

#include <algorithm>
#include <sys/stat.h>

namespace app_lib::web_server {

namespace fs = std::filesystem;

namespace {

constexpr int k_forbidden = 403;
constexpr int k_not_found = 404;

// Symbolic links inside the bundle may point anywhere; only files that really lie under the root are served.
bool resolves_inside(const fs::path& real_root, const fs::path& file) {
    if (real_root.empty())
        return false;
    std::error_code ec;
    const fs::path real_file = fs::canonical(file, ec);
    if (ec)
        return false;
    const auto [root_end, file_at] =
        std::mismatch(real_root.begin(), real_root.end(), real_file.begin(), real_file.end());
    return root_end == real_root.end() && file_at != real_file.end();
}

enum class Kind { missing, regular, directory, other, linked };

Kind kind_of(const struct stat& info) {
    return S_ISREG(info.st_mode)   ? Kind::regular
           : S_ISDIR(info.st_mode) ? Kind::directory
           : S_ISLNK(info.st_mode) ? Kind::linked
                                   : Kind::other;
}

// What `file` is, looking at each component below the root without following links: a link on the way
// answers `linked`. One lstat() per component; the usual bundle has no links.
Kind walk(const fs::path& root, const fs::path& file) {
    fs::path at = root;
    struct stat info {};
    for (const fs::path& part : file.lexically_relative(root)) {
        at /= part;
        if (::lstat(at.c_str(), &info) != 0)
            return Kind::missing;
        if (S_ISLNK(info.st_mode))
            return Kind::linked;
    }
    return kind_of(info);
}

// The path through a link: followed, and served only when it ends inside the root.
std::expected<fs::path, int> through_links(const fs::path& real_root, fs::path file) {
    std::error_code ec;
    if (fs::is_directory(file, ec))
        file /= "index.html";
    if (!fs::is_regular_file(file, ec))
        return std::unexpected(k_not_found);
    if (!resolves_inside(real_root, file))
        return std::unexpected(k_forbidden);
    return file;
}

std::expected<fs::path, int> served_file(const fs::path& root, const fs::path& real_root,
                                         const fs::path& file) {
    Kind kind = walk(root, file);
    fs::path result = file;
    if (kind == Kind::directory) {
        result /= "index.html";
        struct stat info {};
        kind = ::lstat(result.c_str(), &info) == 0 ? kind_of(info) : Kind::missing;
    }
    if (kind == Kind::linked)
        return through_links(real_root, file);
    if (kind != Kind::regular)
        return std::unexpected(k_not_found);
    return result;
}

} // namespace

fs::path real_root_of(const fs::path& root) {
    std::error_code ec;
    fs::path real = fs::canonical(root, ec);
    return ec ? fs::path() : real;
}

std::expected<fs::path, int> map_url_to_file(const fs::path& root, std::string_view path) {
    return map_url_to_file(root, real_root_of(root), path);
}

std::expected<fs::path, int> map_url_to_file(const fs::path& root, const fs::path& real_root,
                                             std::string_view path) {
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
    if (path.empty())
        return served_file(root, real_root, root / "app" / "tasks" / "index.html");

    fs::path result = root;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return std::unexpected(k_forbidden);
        // A NUL would cut the name short in every system call.
        if (component.find('\0') != std::string_view::npos)
            return std::unexpected(k_not_found);
        result /= component;
    }
    return served_file(root, real_root, result);
}

} // namespace app_lib::web_server
