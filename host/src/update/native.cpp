#include "update/native.h"

#include "platform/platform.h"
#include "platform/posix/files.h"
#include "platform/posix/process.h"
#include "update/archive.h"
#include "update/minisign.h"
#include "update/semver.h"

#include <system_error>
#include <tallyway/expected_try.h>

namespace app_lib::update::native {
namespace {

namespace fs = std::filesystem;
using platform::posix::os_error;

std::expected<void, std::string> remove_if_present(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return {};
    fs::remove_all(path, ec);
    if (ec)
        return std::unexpected(os_error("remove", path, ec));
    return {};
}

bool is_complete_tree(const fs::path& root) {
    std::error_code ec;
    const auto exe = fs::status(root / executable_path, ec);
    return fs::is_regular_file(root / install_marker, ec) && fs::is_regular_file(exe) &&
           (exe.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Two renames with a way back, for file systems that cannot exchange two names in one step.
std::expected<void, std::string> swap_by_renames(const fs::path& root, const fs::path& staging,
                                                 const fs::path& old) {
    TRY(remove_if_present(old));
    std::error_code ec;
    fs::rename(root, old, ec);
    if (ec)
        return std::unexpected(os_error("move aside", root, ec));
    fs::rename(staging, root, ec);
    if (ec) {
        std::error_code back;
        fs::rename(old, root, back);
        return std::unexpected(os_error("move into place", root, ec));
    }
    fs::remove_all(old, ec);
    return {};
}

} // namespace

std::expected<void, std::string> replace_install_tree(const fs::path& root, std::string_view package) {
    const fs::path parent = root.parent_path();
    const std::string name = root.filename().string();
    const fs::path staging = parent / ("." + name + ".update-new");
    TRY(remove_if_present(staging));
    std::error_code ec;
    fs::create_directory(staging, ec);
    if (ec)
        return std::unexpected(os_error("create", staging, ec));

    const auto fail = [&](std::string message) -> std::expected<void, std::string> {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return std::unexpected(std::move(message));
    };
    if (auto unpacked = extract_tar_gz(package, staging); !unpacked)
        return fail(unpacked.error());
    if (!is_complete_tree(staging))
        return fail(std::string("the native package is not a complete install tree (it needs ") +
                    install_marker + " and an executable " + executable_path + ")");

    const auto exchanged = platform::posix::exchange_directories(staging, root);
    if (!exchanged)
        return fail(exchanged.error());
    if (*exchanged) {
        fs::remove_all(staging, ec); // now the old tree; the running process keeps its open files
        return {};
    }
    if (auto swapped = swap_by_renames(root, staging, parent / ("." + name + ".update-old")); !swapped)
        return fail(swapped.error());
    return {};
}

std::optional<fs::path> running_install_root() {
    const auto found = platform::posix::executable_path();
    if (!found)
        return std::nullopt;
    const fs::path& exe = *found;
    const fs::path root = exe.parent_path().parent_path();
    if (root.empty() || exe != root / executable_path || !is_complete_tree(root))
        return std::nullopt;
    return root;
}

std::expected<NativeUpdater, std::string> NativeUpdater::build(const UpdaterConfig& config) {
    if (config.public_key.empty())
        return std::unexpected("the updater has no public key configured");
    if (!config.install_root)
        return std::unexpected(
            std::string("this copy of the application cannot update itself: it does not run "
                        "from an install tree (no ") +
            install_marker + ")");
    return NativeUpdater(config);
}

std::expected<std::optional<NativeRelease>, std::string> NativeUpdater::check() {
    auto client = TRY(HttpClient::create(m_config.manifest_time_limit));
    const std::string url = manifest::latest_manifest_url(m_config.service_origin);
    const auto response = TRY(client.get(url));
    if (response.status < 200 || response.status > 299)
        return std::unexpected("update endpoint " + url + " answered HTTP " + status_text(response.status));
    if (response.body_error)
        return std::unexpected(*response.body_error);
    auto latest = manifest::parse_latest_manifest(response.body);
    if (!latest)
        return std::unexpected("error decoding the update endpoint's answer: " + latest.error());
    if (!TRY(is_newer(latest->version, m_config.running_version)))
        return std::optional<NativeRelease>();
    const auto it = latest->platforms.find(m_config.platform_key);
    if (it == latest->platforms.end())
        return std::unexpected("the update endpoint has no package for " + m_config.platform_key);
    return NativeRelease{.version = latest->version, .notes = latest->notes, .package = it->second};
}

std::expected<std::string, std::string> NativeUpdater::download(const NativeRelease& release) {
    auto client = TRY(HttpClient::create(std::nullopt));
    auto response = TRY(client.get(release.package.url));
    if (response.status < 200 || response.status > 299)
        return std::unexpected("native package download answered HTTP " + status_text(response.status));
    if (response.body_error)
        return std::unexpected(*response.body_error);
    TRY(verify_signature(m_config.public_key, release.package.signature, response.body));
    return std::move(response.body);
}

std::expected<void, std::string> NativeUpdater::install(std::string_view package) {
    return replace_install_tree(*m_config.install_root, package);
}

std::expected<void, std::string> run_native_update(platform::Platform& app, const UpdaterConfig& config) {
    auto updater = TRY(NativeUpdater::build(config));
    const auto release = TRY(updater.check());
    if (!release)
        return std::unexpected("no native update available");
    const auto package = TRY(updater.download(*release));
    TRY(updater.install(package));
    return app.restart();
}

} // namespace app_lib::update::native
