#pragma once
// The local service for desktop tests: a throw-away database, a free loopback port, its output in a log file
// beside the database, stopped by its process id.

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace desktop_test {

// E-mail codes the service sends in these tests.
inline constexpr const char* k_email_code = "246810";

class LocalService {
  public:
    // Starts TALLYWAY_SERVICE_BIN (else the build tree's service) with its database and log in `dir`, and its
    // release publishing folder at `dir`/desktop.
    explicit LocalService(const std::filesystem::path& dir);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // True once the service reports "listening on ORIGIN" in its log; false when it exited first or
    // `timeout` passed.
    bool wait_until_listening(std::chrono::milliseconds timeout);
    // "http://127.0.0.1:PORT" once listening.
    const std::string& origin() const { return m_origin; }
    const std::filesystem::path& log() const { return m_log; }
    // The folder the service publishes under /desktop/.
    const std::filesystem::path& desktop_dir() const { return m_desktop_dir; }

  private:
    std::filesystem::path m_log;
    std::filesystem::path m_desktop_dir;
    std::string m_origin;
    pid_t m_pid = -1;
};

} // namespace desktop_test
