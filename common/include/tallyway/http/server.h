#pragma once
// The HTTP/1.1 server both programs put in front of their handlers: one I/O thread drives every connection
// (a connection costs a socket, never a thread), and handlers run on a bounded pool of worker threads because
// they block (SQLite, password hashes), unless the server is told a request is answered at once (a health
// check, a file handed to the kernel). Beast and Asio stay inside server.cpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyway::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method; // as sent: "GET", "POST", …
    std::string target; // as sent: path and query, no decoding
    Headers headers;    // names in lower case, in the order they came
    std::string body;

    // The first value of a header, by its lower-case name.
    std::string_view header(std::string_view lower_case_name) const;
};

// A file answered as it stands on disk: the server sends it from the page cache (sendfile) instead of reading
// it into memory first, and closes it once the answer has gone.
class FileBody {
  public:
    // Takes ownership of `fd`, open for reading; `size` bytes from its start are sent.
    FileBody(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }

  private:
    int m_fd;
    std::uint64_t m_size;
};

struct Response {
    int status = 200;
    Headers headers; // sent as given; Content-Length is always set by the server
    std::string body;
    // When set, the body is this file and `body` is ignored.
    std::shared_ptr<const FileBody> file = {};

    std::string_view header(std::string_view lower_case_name) const;
};

struct Limits {
    // From the first byte of a request to the end of its headers.
    std::chrono::milliseconds header_timeout{10'000};
    // From the end of the headers to the end of the body; also bounds writing an answer.
    std::chrono::milliseconds body_timeout{30'000};
    // How long a connection may wait for its next request (or its first one).
    std::chrono::milliseconds idle_timeout{60'000};
    // How long a stop waits for requests in flight before it closes their connections.
    std::chrono::milliseconds drain_timeout{3'000};
    std::size_t max_header_bytes = 16 * 1024; // request line and headers together; 431 beyond
    std::size_t max_header_count = 100;       // 431 beyond
    std::size_t max_body_bytes = 1024 * 1024; // 413 beyond, answered without reading the body
    // Open connections; at the cap the connection idle for the longest is closed to make room. 0: from the
    // process's open-file limit.
    std::size_t max_connections = 0;
};

// Runs on a worker thread. An exception becomes a 500 answer.
using Handler = std::function<Response(Request&)>;
// Builds the answer for a request the server refuses itself (400, 413, 431, 500). `request` holds what was
// read of it: possibly only the method, target and headers, possibly nothing.
using ErrorResponder = std::function<Response(int status, const Request& request)>;

struct ServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0; // 0: a free port
    Limits limits = {};
    std::size_t workers = 0; // 0: sized to the machine
    Handler handler;
    ErrorResponder error_responder = {}; // none: an empty body
    // Requests the handler answers on the I/O thread itself, ahead of the workers' queue, so that a health
    // check answers at once even while every worker is busy. Only for requests whose answer takes no time and
    // never blocks. none: every request goes to the workers.
    std::function<bool(const Request&)> answers_inline = {};
};

class Server {
  public:
    // Binds and listens. Errors are the system's text ("Address already in use").
    static std::expected<std::unique_ptr<Server>, std::string> bind(ServerOptions options);
    // Stops first when still running.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;

    // Serves on the calling thread until stop() has drained every connection.
    void run();
    // Stops accepting, closes idle connections, lets requests in flight finish (up to the drain timeout),
    // then makes run() return. Safe from any thread, also before run() has started.
    void stop();

    struct Impl;

  private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Raises this process's soft open-file limit to its hard limit, so connections are bounded by what the system
// allows, not by a conservative default. Answers the limit in force.
std::size_t raise_open_file_limit();

// The worker pool size for a machine with `cores` cores: blocking work waits on disks and locks as often as
// it computes, so more threads than cores, within bounds.
std::size_t default_worker_count(unsigned cores);

} // namespace tallyway::http
