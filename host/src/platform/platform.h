#pragma once
// The seam between the host's modules and the operating system. Modules above it hold all behaviour (titles,
// texts, countdowns, which clicks count); a backend only carries calls to the OS. platform/gtk is the Linux
// backend, platform/fake an in-memory one for tests.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::platform {

enum class DialogKind { Info, Warning, Error };

struct MessageDialog {
    std::string title;
    std::string text;
    DialogKind kind = DialogKind::Info;
};

struct AskDialog {
    std::string title;
    std::string text;
    DialogKind kind = DialogKind::Info;
    std::string accept_label;
    std::string decline_label;
};

struct Paths {
    std::filesystem::path app_data;  // per-application data directory
    std::filesystem::path logs;      // per-application log directory
    std::filesystem::path resources; // shipped resources (install tree or build tree)
};

// One answer of the app's embedded scheme: the status, the content type (none when empty) and the body.
struct SchemeResponse {
    int status = 200;
    std::string content_type;
    std::string body;
};

// Answers a request of the embedded scheme from its path ("/app/tasks/", empty when the address has none).
// Called on the main thread.
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// A custom URI scheme on the web view ("tallyway" for tallyway://localhost/...), secure and CORS-enabled,
// whose requests the handler answers.
struct EmbeddedScheme {
    std::string name;
    SchemeHandler handler;
};

// The main window as the composition root asks for it.
struct WindowConfig {
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::string initial_url;
    // Applied to every page as if it came in a response header.
    std::string content_security_policy;
    // Origins ("scheme://host[:port]") whose pages get the bridge, notifications and top-level navigation.
    std::vector<std::string> app_origins;
    EmbeddedScheme embedded_scheme;
};

// The single main window with its web view.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::expected<void, std::string> show() = 0;
    virtual std::expected<void, std::string> unminimize() = 0;
    virtual std::expected<void, std::string> set_focus() = 0;
    virtual std::expected<void, std::string> navigate(const std::string& url) = 0;
    virtual std::string url() const = 0;
    // Makes `origin` ("http://127.0.0.1:17346") one of the app's own from now on: its pages reach the bridge,
    // stay in the view and may notify. For an origin that exists only while this process holds it (the
    // loopback server's), called once it does.
    virtual std::expected<void, std::string> trust_origin(const std::string& origin) = 0;

    // Delivers a named event to the page's bridge listeners; `payload_json` is one JSON value.
    virtual std::expected<void, std::string> emit(const std::string& event,
                                                  const std::string& payload_json) = 0;

    virtual std::expected<bool, std::string> is_devtools_open() = 0;
    virtual void open_devtools() = 0;
    virtual void close_devtools() = 0;
};

// Decoded tray icon: `rgba` holds width × height pixels, row by row, 4 bytes each, alpha not premultiplied.
struct TrayIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class MouseButton { Left, Middle, Right };
enum class ButtonState { Down, Up };
enum class TrayEventKind { Click, DoubleClick, PointerMove };

// What the user did to the tray item, as the OS reports it; which events count is decided above the seam.
struct TrayEvent {
    TrayEventKind kind = TrayEventKind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

// The status item beside the clock (menu bar, indicator area). Its title may be set from any thread.
class TrayItem {
  public:
    virtual ~TrayItem() = default;
    // nullopt clears the title so that only the icon shows.
    virtual std::expected<void, std::string> set_title(const std::optional<std::string>& title) = 0;
};

struct TrayItemSpec {
    std::string id;
    TrayIcon icon;
};

// Platform-provided menu items; `Custom` items are answered by the menu handler through their id.
enum class MenuRole {
    Custom,
    Separator,
    About,
    Quit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
    CloseWindow,
};

struct MenuItem {
    MenuRole role = MenuRole::Custom;
    std::string id;            // Custom items
    std::string label;         // Custom items; for platform items a replacement for the platform's own label
    std::string accelerator;   // e.g. "CmdOrCtrl+Alt+I"; Custom items only
    std::string about_name;    // About: the application name
    std::string about_version; // About: the version line shown under the name
};

struct Menu {
    std::string label;
    std::vector<MenuItem> items;
};

using MenuBar = std::vector<Menu>;

// A command from the page: the reply value as JSON text, or the error text the page's promise rejects with.
using CommandResult = std::expected<std::string, std::string>;
// Called exactly once, from any thread.
using CommandReply = std::function<void(CommandResult)>;
// Runs on the main thread for every command from a page of the app's own origins; other pages never reach it.
using CommandHandler =
    std::function<void(const std::string& command, const std::string& args_json, CommandReply reply)>;

class Platform {
  public:
    virtual ~Platform() = default;

    // The window labelled "main", or nullptr when it does not exist (yet, or any more).
    virtual Window* main_window() = 0;

    // Dialogs block until dismissed. Called off the main thread, they are posted to the main loop while the
    // caller waits, so the event loop keeps running.
    virtual void show_message(const MessageDialog& dialog) = 0;
    // True when the user accepts; false for the decline button or a dialog closed without an answer.
    virtual bool ask(const AskDialog& dialog) = 0;

    virtual const Paths& paths() const = 0;

    // Runs `task` on the main thread (at once when already there).
    virtual void run_on_main(std::function<void()> task) = 0;

    // Creates the tray item; `on_event` runs on the main thread for every click or pointer event on it.
    virtual std::expected<void, std::string>
    create_tray_item(const TrayItemSpec& spec, std::function<void(const TrayEvent&)> on_event) = 0;
    // The tray item with this id, or nullptr when none was created.
    virtual TrayItem* tray_item(const std::string& id) = 0;

    // Replaces the application menu; `on_item` runs on the main thread with the id of a chosen Custom item.
    virtual std::expected<void, std::string>
    set_app_menu(const MenuBar& menu, std::function<void(const std::string& id)> on_item) = 0;

    virtual void set_command_handler(CommandHandler handler) = 0;

    // Ends this process and starts the application's binary again (after a native update has replaced it).
    // Returns only on failure.
    virtual std::expected<void, std::string> restart() = 0;
};

} // namespace app_lib::platform
