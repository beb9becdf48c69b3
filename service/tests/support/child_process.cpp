/*
 * Starts helper programs with fork and execv and reads their standard output through a pipe
 * wrapped in a FILE stream. stop resets the pid and the stream, so calling it again, as the
 * destructor does, answers -1 and does nothing. free_loopback_port lets the kernel pick a port,
 * and wait_until_listening polls with connect until a program accepts on it.
 */
#include "support/child_process.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace service::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::optional<std::string>& stderr_path) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid == 0) {
        // In the child, the pipe's write end becomes standard output and both original descriptors
        // are closed.
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (stderr_path) {
            int err = open(stderr_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // execv uses argv[0] as the path, with no PATH search; if it returns, exit status 127
        // reports the failure.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent closes its write end, so reading sees end of file once the child and its output
    // are gone.
    close(pipe_fds[1]);
    m_out = fdopen(pipe_fds[0], "r");
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<std::string> ChildProcess::read_line() {
    std::string line;
    for (int c = fgetc(m_out); c != EOF; c = fgetc(m_out)) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        line += static_cast<char>(c);
    }
    // End of output with nothing pending answers nothing; a last line without a newline is still
    // returned.
    if (line.empty())
        return std::nullopt;
    return line;
}

int ChildProcess::stop() {
    if (m_pid <= 0)
        return -1;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (m_out) {
        fclose(m_out);
        m_out = nullptr;
    }
    // A signal death maps to 128 plus the signal number, so a child ended by SIGTERM (15) reports
    // 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

int free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    // Binding port 0 makes the kernel choose, and getsockname reads the choice back; the socket
    // closes before returning, so the port can be taken meanwhile.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("finding a free port failed");
    close(fd);
    return ntohs(address.sin_port);
}

bool wait_until_listening(int port, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(port);
        bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace service::testing
