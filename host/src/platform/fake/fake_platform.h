#pragma once
// In-memory backend for tests: records navigations, dialogs, tray titles, events and the menu, and lets a
// test answer questions, click the tray item, choose menu items and send commands as a page would.

#include "platform/platform.h"

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <vector>

namespace app_lib::platform::fake {

class FakeWindow final : public Window {
  public:
    std::expected<void, std::string> show() override;
    std::expected<void, std::string> unminimize() override;
    std::expected<void, std::string> set_focus() override;
    std::expected<void, std::string> navigate(const std::string& url) override;
    std::string url() const override;
    std::expected<void, std::string> trust_origin(const std::string& origin) override;
    std::expected<void, std::string> emit(const std::string& event, const std::string& payload_json) override;
    std::expected<bool, std::string> is_devtools_open() override;
    void open_devtools() override;
    void close_devtools() override;

    struct Event {
        std::string name;
        std::string payload_json;
    };

    int shown = 0;
    int unminimized = 0;
    int focused = 0;
    std::vector<std::string> navigations;
    std::vector<std::string> trusted_origins;
    std::vector<Event> events;
    bool devtools_open = false;
    int devtools_toggles = 0;
    // Non-empty: the call fails with this text.
    std::string fail_show_with;
    std::string fail_unminimize_with;
    std::string fail_focus_with;
    std::string fail_navigation_with;
    std::string fail_emit_with;
    std::string fail_devtools_query_with;
};

class FakeTrayItem final : public TrayItem {
  public:
    std::expected<void, std::string> set_title(const std::optional<std::string>& title) override;

    // Thread-safe: countdown loops set titles from their own threads.
    std::optional<std::string> title() const;
    // Every title set so far, in order (nullopt for a clearing).
    std::vector<std::optional<std::string>> history() const;
    void fail_with(std::string error);

  private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_title;
    std::vector<std::optional<std::string>> m_history;
    std::string m_fail_with;
};

class FakePlatform final : public Platform {
  public:
    explicit FakePlatform(Paths paths);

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

    // Thread-safe views of what the code under test showed.
    std::vector<MessageDialog> messages() const;
    std::vector<AskDialog> questions() const;
    // Answers for the next ask() calls, in order; without one the dialog counts as declined.
    void queue_answer(bool accept);

    // The created tray item (nullptr before create_tray_item) and what it was created with.
    FakeTrayItem* tray() { return m_tray ? &m_tray_item : nullptr; }
    const TrayItemSpec& tray_spec() const { return m_tray_spec; }
    void click_tray(const TrayEvent& event);

    const MenuBar& menu() const { return m_menu; }
    bool has_menu() const { return m_has_menu; }
    void choose_menu_item(const std::string& id);

    // Sends a command as a page of the app would; the future holds the reply.
    std::future<CommandResult> invoke(const std::string& command, const std::string& args_json);

    bool has_window = true;
    FakeWindow window;
    std::string fail_tray_with;    // non-empty: create_tray_item fails with this text
    std::string fail_menu_with;    // non-empty: set_app_menu fails with this text
    std::string fail_restart_with; // non-empty: restart fails with this text
    std::atomic<int> restarts = 0;
    // Called from show_message after recording, on the caller's thread: a test can hold a dialog open.
    std::function<void(const MessageDialog&)> on_message;

  private:
    Paths m_paths;
    mutable std::mutex m_mutex;
    std::vector<MessageDialog> m_messages;
    std::vector<AskDialog> m_questions;
    std::deque<bool> m_answers;
    bool m_tray = false;
    TrayItemSpec m_tray_spec;
    FakeTrayItem m_tray_item;
    std::function<void(const TrayEvent&)> m_tray_handler;
    bool m_has_menu = false;
    MenuBar m_menu;
    std::function<void(const std::string&)> m_menu_handler;
    CommandHandler m_command_handler;
};

} // namespace app_lib::platform::fake
