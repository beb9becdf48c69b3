#pragma once
// Linux backend of the platform seam: GTK 3, WebKitGTK 4.1 and GDBus. Kept free of GTK headers so that only
// the backend's own sources pay for them.

#include "platform/platform.h"

#include <memory>
#include <vector>

namespace app_lib::platform::gtk {

class GtkPlatform final : public Platform {
  public:
    // Initialises GTK and creates the main window with its web view on `config.initial_url`.
    static std::expected<std::unique_ptr<GtkPlatform>, std::string> create(const WindowConfig& config);
    ~GtkPlatform() override;

    // Runs the main loop until the main window closes.
    void run();

    Window* main_window() override;
    void show_message(const MessageDialog& dialog) override;
    bool ask(const AskDialog& dialog) override;
    const Paths& paths() const override;
    void run_on_main(std::function<void()> task) override;
    std::expected<void, std::string>
    create_tray_item(const TrayItemSpec& spec, std::function<void(const TrayEvent&)> on_event) override;
    TrayItem* tray_item(const std::string& id) override;
    std::expected<void, std::string>
    set_app_menu(const MenuBar& menu, std::function<void(const std::string& id)> on_item) override;
    void set_command_handler(CommandHandler handler) override;
    std::expected<void, std::string> restart() override;

    struct Impl;

  private:
    explicit GtkPlatform(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace app_lib::platform::gtk
