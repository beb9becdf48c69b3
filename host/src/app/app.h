#pragma once
// The running application as the start-up hook, the menu and the commands see it: the platform, the clock and
// worker threads, the tray slot, the build's configuration, the pieces of the release configuration that the
// composition root wires in, and the host's commands.

#include "commands/registry.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "tray/countdown.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace app_lib {

// The application's own records: start-up, the menu and the composition root.
inline constexpr const char* log_target = "app_lib";

struct App;

// Decides whether a check with nothing to do still tells the user so.
enum class UpdateCheck { Automatic, Manual };

// A started loopback server: its port, and the handle that keeps it serving while the app runs.
struct RunningServer {
    std::uint16_t port = 0;
    std::shared_ptr<void> handle;
};

// What the release configuration adds at start-up and behind "检查更新…". An empty piece is not built into
// this host: the start-up hook then falls back to the embedded UI, and update checks answer with an error.
struct ReleasePieces {
    std::function<std::expected<std::filesystem::path, std::string>(App&)> ensure_web_root_on_disk;
    std::function<std::expected<RunningServer, std::string>(App&, const std::filesystem::path& root)>
        start_web_server;
    // Runs one check to its end on the calling worker thread.
    std::function<std::expected<void, std::string>(App&, UpdateCheck)> check_for_updates;
    // Called at the end of a successful start (window, loopback server and menu up): a freshly installed
    // native tree has started fine, so the tree it replaced is no longer needed as the way back.
    std::function<std::expected<void, std::string>(App&)> confirm_native_start;
};

struct App {
    platform::Platform& platform;
    platform::Clock& clock;
    platform::Tasks& tasks;
    tray::TrayTimer& tray_timer;
    bool updater_enabled = false;
    std::span<const std::uint8_t> tray_icon_png;
    ReleasePieces pieces;
    // State that lives as long as the application (the loopback server's handle).
    std::vector<std::shared_ptr<void>> managed;
    // Every host command by name (see app_commands); the page's bridge and the menu dispatch through it.
    commands::Registry commands;

    tray::CountdownEnv countdown() { return {platform, clock, tasks, tray_timer}; }
};

} // namespace app_lib
