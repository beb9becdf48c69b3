/*
 * Runs one update check. A process-wide try-lock keeps checks from overlapping. The manifest is
 * fetched and the saved update state loaded. Then either the native update is offered (and run if
 * accepted), or a newer UI bundle is downloaded, verified, unpacked, recorded as pending, and
 * older caches are pruned. Platform dialogs report the outcome. Manual checks also report when
 * there is nothing to do or the manifest could not be fetched. download_web_bundle keeps the
 * downloaded archive only while it is verified and installed, so its temporary file is removed
 * when that function returns.
 */
#include "update/check.h"

#include "log/log.h"
#include "platform/platform.h"
#include "update/download.h"
#include "update/minisign.h"
#include "update/native.h"
#include "update/notes.h"
#include "update/semver.h"
#include "update/web_ota.h"

#include <fmt/format.h>
#include <mutex>
#include <tallyway/expected_try.h>

namespace app_lib::update {
namespace {

// Shows `text` as an information dialog under the application's fixed title.
void notice(platform::Platform& app, std::string text) {
    app.show_message({.title = "Tallyway", .text = std::move(text), .kind = platform::DialogKind::Info});
}

// Downloads the archive into a file, verifies it and unpacks it into the cache; the file is gone afterwards,
// whatever happened.
std::expected<std::filesystem::path, std::string> download_web_bundle(platform::Platform& app,
                                                                      const UpdaterConfig& config,
                                                                      const manifest::Artifact& artifact,
                                                                      const std::string& version) {
    // Any error from here on returns at once through TRY, with the message unchanged.
    const auto file = TRY(web_ota::download_path(app, version));
    // `archive` owns the temporary file; its destructor deletes the file on every return path of
    // this function, including the successful one.
    const auto archive = TRY(DownloadedFile::fetch(artifact.url, file, config.download_limits));
    // Whatever arrives is the archive: an error page fails verification below.
    TRY(verify_signed_release(config.public_key, artifact.signature, archive.bytes(), version));
    // The byte view points into `archive`'s mapping, so the install has to finish here, before
    // `archive` is destroyed at the closing brace.
    return web_ota::install_web_bundle(app, version, archive.bytes());
}

} // namespace

std::expected<void, std::string> check_for_updates(platform::Platform& app, const UpdaterConfig& config,
                                                   CheckKind kind) {
    // The start-up check, the menu and the page can overlap; two checks would download side by side and each
    // prune the other's staging folder.
    static std::mutex running;
    // With try_to_lock, a second caller gets k_check_already_running at once instead of waiting.
    // The lock is released on every return below.
    const std::unique_lock lock(running, std::try_to_lock);
    if (!lock.owns_lock())
        return std::unexpected(std::string(k_check_already_running));
    const bool manual = kind == CheckKind::Manual;
    // When updates are disabled, a manual check gets a notice and an automatic one stays silent.
    // Both count as success.
    if (!config.enabled) {
        if (manual)
            notice(app, "当前构建未启用自动更新");
        return {};
    }
    // One client, bounded by manifest_time_limit, serves both the desktop manifest request and any
    // fallback request for latest.json.
    auto client = TRY(HttpClient::create(config.manifest_time_limit));

    // A manifest failure is only logged, and the check still returns success. Failures further
    // down, such as loading the state, do propagate.
    const auto manifest = manifest::fetch_manifest(client, config.service_origin);
    if (!manifest) {
        log::warn(log_target, "update manifest fetch failed: " + manifest.error());
        if (manual)
            notice(app, "无法获取更新信息，请检查网络或稍后再试。\n\n若持续失败，可从官网下载最新安装包。");
        return {};
    }
    const auto state = TRY(state::load(app));

    // This lookup happens before the native decision, so a manifest without this platform fails
    // the check even when a native update would be due.
    const auto platform_entry = manifest->platforms.find(config.platform_key);
    if (platform_entry == manifest->platforms.end())
        return std::unexpected("manifest missing " + config.platform_key);

    // An unreadable native version never blocks the UI step, and neither does a copy that cannot replace
    // itself (a build folder, a system package): offering it an update would only end in the failure dialog.
    const bool native_due = native::can_update_itself(config) &&
                            (manifest->native_required ||
                             is_newer(manifest->native_version, state.native_version).value_or(false));
    // A due native update ends the check after its dialog. The UI bundle is not downloaded in the
    // same pass.
    if (native_due)
        return run_native_update_with_dialog(app, config, *manifest);

    // Unlike the native comparison, an unparsable UI version here fails the check. Example:
    // manifest 1.4.0 against active 1.3.0 is newer and goes on to the pending test.
    if (TRY(is_newer(manifest->web_version, state.web_version))) {
        // pending_web_version is optional. An empty one never equals a version string, so with
        // nothing pending the bundle is downloaded.
        if (state.pending_web_version != manifest->web_version) {
            const auto& web = platform_entry->second.web;
            if (!web)
                return std::unexpected("manifest missing web artifact");
            return run_web_ota_download(app, config, *web, *manifest, state);
        }
        // The newest bundle is already downloaded and pending, so nothing is fetched again.
        if (manual)
            notice(app,
                   fmt::format("新版本 {} 已下载完成，下次启动应用时将自动生效。", manifest->web_version));
        return {};
    }
    // Reached when the active UI is current. The manual notice also mentions a pending bundle when
    // one is recorded.
    if (manual) {
        notice(app, state.pending_web_version
                        ? "当前已是最新版本。\n\n已下载的 UI 更新将在下次启动时自动生效。"
                        : "当前已是最新版本");
    }
    return {};
}

std::expected<void, std::string> run_web_ota_download(platform::Platform& app, const UpdaterConfig& config,
                                                      const manifest::Artifact& artifact,
                                                      const manifest::DesktopManifest& manifest,
                                                      const state::UpdateState& state) {
    log::info(log_target, fmt::format("downloading web update {} (active UI {})", manifest.web_version,
                                      state.web_version));
    const auto dir = TRY(download_web_bundle(app, config, artifact, manifest.web_version));
    // The pending version is recorded only after the bundle is unpacked, and before pruning, so
    // the saved state always names a folder that exists.
    TRY(web_ota::persist_pending_web_update(app, manifest.web_version, dir));

    // Kept: the new version, the active one, and an earlier pending one that differs from the new
    // one. Example: active 1.2, pending 1.3, new 1.4 keeps all three. When pending is 1.4 it is
    // not listed twice.
    std::vector<std::string> keep = {manifest.web_version, state.web_version};
    if (state.pending_web_version && *state.pending_web_version != manifest.web_version)
        keep.push_back(*state.pending_web_version);
    TRY(web_ota::prune_old_caches(app, keep));

    // The notice only comes after download, record and prune have all succeeded. Any earlier
    // failure returns without telling the user.
    notice(app, fmt::format(
                    "新版本 {} 已下载完成（当前 {}）。\n\n{}\n\n下次启动应用时将自动生效，无需现在重启。",
                    manifest.web_version, state.web_version, notes_for_dialog(manifest.notes, "界面更新")));
    return {};
}

std::expected<void, std::string> run_native_update_with_dialog(platform::Platform& app,
                                                               const UpdaterConfig& config,
                                                               const manifest::DesktopManifest& manifest) {
    const std::string text =
        fmt::format("发现新版本 {}\n（当前 {}）\n\n{}\n\n需要重启应用以完成更新。", manifest.native_version,
                    config.running_version, notes_for_dialog(manifest.notes, "新版本已发布"));
    const bool accepted = app.ask({.title = "发现新版本",
                                   .text = text,
                                   .kind = platform::DialogKind::Info,
                                   .accept_label = "立即更新",
                                   .decline_label = "稍后"});
    // Declining returns success and changes no state here, so a later check offers the update
    // again.
    if (!accepted)
        return {};
    auto updated = native::run_native_update(app, config);
    // A failure is shown in an error dialog and also returned, so the caller sees the same text.
    if (!updated) {
        app.show_message(
            {.title = "更新失败",
             .text = fmt::format("Native 更新失败：{}\n\n请从官网下载最新 Linux 安装包手动安装。",
                                 updated.error()),
             .kind = platform::DialogKind::Error});
    }
    return updated;
}

} // namespace app_lib::update
