#pragma once
// Starts the real host binary for desktop tests with a private data folder and its own loopback port, and
// reads its standard output and error line by line with a deadline.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop_test {

class HostProcess {
  public:
    // Starts TALLYWAY_HOST_BIN with XDG data, cache and config folders inside `home`, the loopback port of
    // `home` (ui_port_for), plus `extra_env` ("NAME=value", replacing an inherited variable of the same
    // name).
    HostProcess(const std::filesystem::path& home, const std::vector<std::string>& extra_env = {});
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // The next output line that starts with `prefix`, or nothing when `timeout` passes or the host exits
    // first.
    std::optional<std::string> wait_for_line(const std::string& prefix, std::chrono::milliseconds timeout);
    // Whether a line read so far, or one that arrives within `timeout`, contains `text`.
    bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout);
    // Writes `line` to the host's standard input (see TALLYWAY_TEST_STDIN_COMMANDS); false when it has ended.
    bool send(const std::string& line);
    // Every line read so far.
    const std::vector<std::string>& lines() const { return m_lines; }
    int pid() const { return m_pid; }
    // "http://127.0.0.1:PORT", the origin the host serves its UI from.
    std::string loopback_origin() const { return "http://127.0.0.1:" + std::to_string(m_ui_port); }
    // Sends SIGTERM and reaps the process; returns its wait status.
    int stop();
    // Waits for the process to end by itself; its wait status, or nothing when `timeout` passes first.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

  private:
    bool read_more(std::chrono::milliseconds timeout);

    int m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    int m_ui_port = 0;
    std::string m_buffer;
    std::vector<std::string> m_lines;
    size_t m_consumed = 0;
    bool m_reaped = false;
    int m_status = 0;
};

// A fresh, empty folder under the build tree's temporary area.
std::filesystem::path fresh_dir(const std::string& name);

// WebKit writes local storage to disk a moment after a page sets it, and a restart before that loses it:
// waits until `key` is in the web view's storage files under `home`.
bool wait_for_local_storage(const std::filesystem::path& home, const std::string& key,
                            std::chrono::milliseconds timeout);

// A loopback port that nothing uses right now, outside the range the kernel hands out by itself.
int free_port();

// The loopback port the host uses for the data folder `home`: picked free on first use and kept in the
// folder, so a restart keeps its page origin (and local storage) while other tests use other ports.
int ui_port_for(const std::filesystem::path& home);

// The next "page report: {...}" line (see TALLYWAY_TEST_PAGE_SCRIPT) whose JSON carries "step": `step`.
std::optional<std::string> next_report(HostProcess& host, const std::string& step,
                                       std::chrono::milliseconds timeout);

} // namespace desktop_test
