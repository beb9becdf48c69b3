#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace service::testing {

// A program the test starts, with its standard output on a pipe the test reads line by line. Stopped with
// SIGTERM (and waited for) when it goes out of scope.
class ChildProcess {
  public:
    // `stderr_path`: where its standard error goes; inherited when not given.
    ChildProcess(const std::vector<std::string>& argv, const std::optional<std::string>& stderr_path = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line without its line end, or nothing at the end of its output.
    std::optional<std::string> read_line();
    // Sends SIGTERM and answers the exit status (128 + signal when killed).
    int stop();

  private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

// A loopback port that was free a moment ago, for programs that want a port number on their command line.
int free_loopback_port();
// Waits (up to `attempts` tries a few milliseconds apart) until something accepts on the loopback port.
bool wait_until_listening(int port, int attempts = 500);

} // namespace service::testing
