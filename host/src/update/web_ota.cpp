#include "update/web_ota.h"

#include "platform/posix/files.h"
#include "update/archive.h"
#include "update/state/state.h"
#include "web_root/web_root.h"

#include <algorithm>
#include <system_error>
#include <tallyway/expected_try.h>

namespace app_lib::update::web_ota {
namespace {

namespace fs = std::filesystem;
using platform::posix::os_error;

constexpr const char* entry_page = "app/tasks/index.html";

} // namespace

std::expected<fs::path, std::string> install_web_bundle(const platform::Platform& app,
                                                        std::string_view version, std::string_view archive) {
    const auto base = TRY(web_root::web_cache_base(app));
    const auto final_dir = TRY(web_root::cache_dir_for_version(base, version));
    const fs::path staging = base / (final_dir.filename().string() + ".tmp");

    std::error_code ec;
    if (fs::exists(fs::symlink_status(staging, ec))) {
        fs::remove_all(staging, ec);
        if (ec)
            return std::unexpected(os_error("remove", staging, ec));
    }
    fs::create_directories(staging, ec);
    if (ec)
        return std::unexpected(os_error("create", staging, ec));

    TRY(extract_tar_gz(archive, staging));

    if (!fs::is_regular_file(staging / entry_page, ec)) {
        fs::remove_all(staging, ec);
        return std::unexpected(std::string("web bundle missing ") + entry_page);
    }
    if (fs::exists(fs::symlink_status(final_dir, ec))) {
        fs::remove_all(final_dir, ec);
        if (ec)
            return std::unexpected(os_error("remove", final_dir, ec));
    }
    fs::rename(staging, final_dir, ec);
    if (ec)
        return std::unexpected(os_error("rename " + staging.string() + " to", final_dir, ec));
    return final_dir;
}

std::expected<void, std::string> persist_pending_web_update(const platform::Platform& app,
                                                            std::string_view version, const fs::path& dir) {
    auto state = TRY(state::load(app));
    state.pending_web_version = std::string(version);
    state.pending_web_cache_path = dir;
    return state::save(state, app);
}

std::expected<void, std::string> prune_old_caches(const platform::Platform& app,
                                                  const std::vector<std::string>& keep) {
    const auto base = TRY(web_root::web_cache_base(app));
    std::error_code ec;
    if (!fs::exists(base, ec))
        return {};

    fs::directory_iterator it(base, ec);
    if (ec)
        return std::unexpected(os_error("list", base, ec));
    // Collect first: removing entries while iterating the same folder is not reliable.
    std::vector<fs::path> doomed;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& entry = it->path();
        const std::string name = entry.filename().string();
        std::error_code type_ec;
        if (name.ends_with(".tmp")) {
            doomed.push_back(entry);
        } else if (fs::is_directory(entry, type_ec) && std::ranges::find(keep, name) == keep.end()) {
            doomed.push_back(entry); // a link to a folder loses the link only
        }
    }
    if (ec)
        return std::unexpected(os_error("list", base, ec));
    for (const auto& entry : doomed) {
        std::error_code ignored;
        fs::remove_all(entry, ignored);
    }
    return {};
}

} // namespace app_lib::update::web_ota
