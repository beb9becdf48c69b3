#pragma once
// Decides once per start which directory the loopback server serves, and makes sure it holds a complete UI
// bundle: a downloaded bundle waiting since the last run is activated, a previously used directory stays
// while it is complete, otherwise the bundle shipped in the resources is used in place, or the embedded table
// is copied into "web-cache" under the application data directory.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::platform {
class Platform;
}

namespace app_lib::web_root {

inline constexpr const char* log_target = "app_lib::web_root";

// The files the host carries inside itself, keyed by path ("/app/tasks/index.html"), in the table's order.
// The composition root hands in the embedded UI bundle; tests hand in small tables.
struct AssetTable {
    // The UI version these files are. A cache folder of a newer version holds a downloaded update, which a
    // different build id here must not replace.
    std::string version;
    std::vector<std::string> keys;
    std::function<std::expected<std::string, std::string>(std::string_view key)> read;
    // Called once every file has been read for a copy on disk, so a table held in memory can give back what
    // reading it brought in (the copy, not the table, is served from then on); may be empty.
    std::function<void()> after_copy;
};

// The list of a bundle's files, written beside "ui-build-id.txt" when a bundle is embedded or published: one
// line per file, "<size in bytes> <path below the bundle root>", the list itself not included.
inline constexpr const char* file_list_name = "ui-files.txt";

// Whether every file the bundle's list names is a regular file of the listed size; the error names the first
// one that is not, or the line that cannot be read. A bundle without a list passes (older published bundles
// have none).
std::expected<void, std::string> check_bundle_files(const std::filesystem::path& dir);

// Whether `dir` holds a complete bundle: "app/tasks/index.html" is a regular file starting with <!DOCTYPE,
// <!doctype or <html, and check_bundle_files passes.
bool has_app_entry(const std::filesystem::path& dir);

// The trimmed text of "ui-build-id.txt" in `dir`; none when missing, unreadable, not UTF-8 or blank.
std::optional<std::string> read_ui_build_id(const std::filesystem::path& dir);

// "web-cache" inside the application data directory.
std::expected<std::filesystem::path, std::string> web_cache_base(const platform::Platform& app);

// The folder of UI version `version` inside the cache base. A version that is not a plain folder name (empty,
// ".", "..", or holding "/" or NUL) is refused, so a version text can never point outside the cache base.
std::expected<std::filesystem::path, std::string> cache_dir_for_version(const std::filesystem::path& base,
                                                                        std::string_view version);

// The root of a complete UI bundle on disk, or an error text (the caller then keeps the embedded bundle).
// `assets` is the bundle the host carries, copied to disk when nothing better is there.
std::expected<std::filesystem::path, std::string> ensure_web_root_on_disk(const platform::Platform& app,
                                                                          const AssetTable& assets);

} // namespace app_lib::web_root
