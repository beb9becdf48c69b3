#pragma once
// The update check: reads the release manifest and the update state, offers a native update when one is due,
// otherwise downloads a newer UI bundle for the next start, and tells the user through native dialogs.

#include "update/manifest.h"
#include "update/state/state.h"
#include "update/updater_config.h"

#include <expected>
#include <string>

namespace app_lib::platform {
class Platform;
}

namespace app_lib::update {

inline constexpr const char* log_target = "app_lib::update";

// Whether a check with nothing to do (or a failed manifest fetch) still tells the user so.
enum class CheckKind { Automatic, Manual };

// Runs one check to its end on the calling (worker) thread; dialogs block it until answered. A failed
// manifest fetch is logged and counts as success; other failures come back as text.
std::expected<void, std::string> check_for_updates(platform::Platform& app, const UpdaterConfig& config,
                                                   CheckKind kind);

// Download, verify, unpack and record the UI bundle `artifact` of `manifest`, prune the cache, then tell the
// user it takes effect at the next start.
std::expected<void, std::string> run_web_ota_download(platform::Platform& app, const UpdaterConfig& config,
                                                      const manifest::Artifact& artifact,
                                                      const manifest::DesktopManifest& manifest,
                                                      const state::UpdateState& state);

// Asks whether to install native version `manifest.native_version` now; on yes runs the native update and
// shows its failure, if any.
std::expected<void, std::string> run_native_update_with_dialog(platform::Platform& app,
                                                               const UpdaterConfig& config,
                                                               const manifest::DesktopManifest& manifest);

} // namespace app_lib::update
