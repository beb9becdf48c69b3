#pragma once
// Shared by the Linux backend's own sources only: the backend's state and the helpers its files share.

#include "platform/gtk/gtk_platform.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <optional>

namespace app_lib::platform::gtk {

inline constexpr const char* log_target = "app_lib::platform::gtk";

// The tray item as a StatusNotifierItem on the session bus (gtk_tray.cpp).
class SniTrayItem final : public TrayItem {
  public:
    SniTrayItem(TrayItemSpec spec, std::function<void(const TrayEvent&)> on_event);
    ~SniTrayItem() override;
    SniTrayItem(const SniTrayItem&) = delete;
    SniTrayItem& operator=(const SniTrayItem&) = delete;

    // Exports the item and follows the watcher; without a session bus the item only keeps its title.
    void publish();
    std::expected<void, std::string> set_title(const std::optional<std::string>& title) override;
    const std::string& id() const { return m_spec.id; }

    struct Bus;

  private:
    TrayItemSpec m_spec;
    std::function<void(const TrayEvent&)> m_on_event;
    std::unique_ptr<Bus> m_bus;
    std::mutex m_mutex;
    std::string m_label; // empty: no title
};

struct GtkPlatform::Impl {
    Paths paths;
    std::filesystem::path executable; // read at start, so a restart runs whatever binary is there now
    std::vector<std::string> app_origins;
    SchemeHandler scheme_handler; // the web context keeps a pointer to it
    GtkWidget* window = nullptr;
    GtkWidget* layout = nullptr; // the menu bar above the web view
    GtkWidget* menu_bar = nullptr;
    GtkAccelGroup* accelerators = nullptr;
    WebKitWebView* web_view = nullptr;
    std::unique_ptr<Window> window_handle;
    std::unique_ptr<SniTrayItem> tray;
    std::string bridge_key;
    WebKitUserContentManager* content = nullptr; // owned by the web view
    WebKitUserScript* bridge_script = nullptr;
    CommandHandler command_handler;
    std::function<void(const std::string&)> menu_handler;
    // A test hook's own navigation that the origin rule lets through once.
    std::string allowed_once;
};

bool on_main_thread();
// Runs `task` on the main loop (at once when already on the main thread).
void post_to_main(std::function<void()> task);

// gtk_bridge.cpp: the bridge script and its message handler on the web view's content manager.
void install_bridge(GtkPlatform::Impl& impl, WebKitUserContentManager* content);
// Adds `origin` to the app's origins: its pages get the bridge, navigation and notifications.
void trust_origin(GtkPlatform::Impl& impl, const std::string& origin);
std::expected<void, std::string> emit_event(GtkPlatform::Impl& impl, const std::string& event,
                                            const std::string& payload_json);

// gtk_menu.cpp
std::expected<void, std::string> install_menu_bar(GtkPlatform::Impl& impl, const MenuBar& menu);

// gtk_test_hooks.cpp (test builds only, TALLYWAY_TEST_HOOKS): hooks the desktop suite switches on through
// TALLYWAY_* environment variables.
void install_test_hooks(GtkPlatform::Impl& impl, WebKitUserContentManager* content);

} // namespace app_lib::platform::gtk
