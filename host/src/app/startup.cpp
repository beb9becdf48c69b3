#include "app/startup.h"

#include "app/menu.h"
#include "log/log.h"
#include "tallyway_config.h"
#include "tray/tray.h"

#include <tallyway/expected_try.h>

namespace app_lib {

using namespace std::chrono_literals;

namespace {

// Puts the window on the loopback server that serves the UI bundle from disk. Only a server that cannot
// start (or a window that cannot go to it) is fatal; without a disk copy the embedded UI stays in use.
std::expected<void, std::string> serve_ui_from_disk(App& app) {
    const auto root = app.pieces.ensure_web_root_on_disk
                          ? app.pieces.ensure_web_root_on_disk(app)
                          : std::unexpected(std::string("the UI bundle on disk is not built into this host"));
    if (!root) {
        log::error(log_target, "web root unavailable, falling back to embedded assets: " + root.error());
        return {};
    }
    if (!app.pieces.start_web_server) {
        return std::unexpected(std::string("the loopback UI server is not built into this host"));
    }
    auto server = TRY(app.pieces.start_web_server(app, *root));
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port);
    const std::string url = origin + config::start_path;
    app.managed.push_back(std::move(server.handle));
    if (platform::Window* window = app.platform.main_window()) {
        // Trusted only now that this process holds the port: before, or on a port another program holds,
        // the origin's pages could be anyone's.
        TRY(window->trust_origin(origin));
        TRY(window->navigate(url));
    }
    log::info(log_target, "Serving UI at " + url);
    return {};
}

} // namespace

std::expected<void, std::string> run_startup_hook(App& app) {
    // The log file first, so that what the tray reports while it starts (no status notifier host, say) is in
    // it.
    if (app.updater_enabled) {
        const auto log_file = app.platform.paths().logs / (std::string(config::product_name) + ".log");
        TRY(log::start(log_file, log::Level::Info));
    }
    TRY(tray::setup_tray(app.platform, app.tray_icon_png));
    if (app.updater_enabled) {
        TRY(serve_ui_from_disk(app));
        if (app.pieces.check_for_updates) {
            app.tasks.spawn([&app] {
                app.clock.sleep_for(3s);
                // Nobody waits for this check's result: the log is the only place it can go.
                if (auto checked = app.pieces.check_for_updates(app, UpdateCheck::Automatic); !checked)
                    log::warn(log_target, "update check failed: " + checked.error());
            });
        }
    }
    TRY(install_app_menu(app));
    // Window, UI server and menu are up: a freshly installed native tree has proven itself.
    if (app.updater_enabled && app.pieces.confirm_native_start) {
        if (auto confirmed = app.pieces.confirm_native_start(app); !confirmed)
            log::warn(log_target, "confirming the native update failed: " + confirmed.error());
    }
    return {};
}

} // namespace app_lib
