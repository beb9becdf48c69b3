#pragma once
// Raw loopback sockets for the servers' connection tests: idle connections, half-sent requests, and the
// questions a test asks about them. Header-only; tests include it.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tallyway::http::testing {

// A connected socket, closed with the object.
class Socket {
  public:
    explicit Socket(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool send_all(const std::string& bytes) const {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // True while the server has neither closed nor reset the connection (and sent nothing).
    bool still_open() const {
        char byte;
        ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // Waits until the server closes the connection; false if it sent data instead, or had not closed it
    // within `safety_ms` (a bound that only keeps a broken server from hanging the test).
    bool wait_closed(int safety_ms = 60'000) const {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, safety_ms) != 1)
            return false;
        char byte;
        ssize_t n = ::recv(m_fd, &byte, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // Everything the server sends until it closes the connection.
    std::string read_to_end() const {
        std::string all;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0;)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }

  private:
    int m_fd;
};

} // namespace tallyway::http::testing
