#include "tallyway/http/server.h"

#include <utility> // before Asio: Boost 1.74's awaitable.hpp uses std::exchange without including it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <list>
#include <optional>
#include <thread>

namespace tallyway::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using asio::awaitable;

namespace {

std::string_view find_header(const Headers& headers, std::string_view lower_case_name) {
    for (const auto& [name, value] : headers) {
        if (name == lower_case_name)
            return value;
    }
    return {};
}

} // namespace

std::string_view Request::header(std::string_view lower_case_name) const {
    return find_header(headers, lower_case_name);
}

std::string_view Response::header(std::string_view lower_case_name) const {
    return find_header(headers, lower_case_name);
}

FileBody::~FileBody() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t default_worker_count(unsigned cores) {
    return std::clamp<std::size_t>(std::size_t{cores} * 2, 4, 32);
}

namespace {

// Descriptors kept back from the connection cap for the database, logs and files being served.
constexpr std::size_t k_reserved_descriptors = 64;
// After an answer that leaves part of a request unread, what is still read and thrown away before closing, so
// the peer sees the answer rather than a reset.
constexpr std::size_t k_linger_bytes = 1024 * 1024;
constexpr std::chrono::milliseconds k_linger_time{1000};
// Answer bodies at least this large were built on a worker and are freed on one: freeing a block from another
// thread's heap takes that heap's lock, which the I/O thread must not wait for, and a large free also tidies
// the heap, which is work a worker can do instead.
constexpr std::size_t k_free_on_worker_bytes = 64 * 1024;

enum class Phase { idle, header, body, handling, writing };

struct Connection : std::enable_shared_from_this<Connection> {
    explicit Connection(tcp::socket socket)
        : stream(std::move(socket)), send_deadline(stream.get_executor()) {}

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    // Bounds sending a file, which goes around the stream and so around its own deadline.
    asio::steady_timer send_deadline;
    std::uint64_t files_sent = 0;
    Phase phase = Phase::idle;
    SteadyClock::time_point idle_since = SteadyClock::now();
    bool closing = false; // closed by the server: the cap, a stop
    std::list<std::shared_ptr<Connection>>::iterator position;

    void close() {
        closing = true;
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.cancel();
    }
};

std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

template <class Fields> Request header_part(const bhttp::request_header<Fields>& message) {
    Request request;
    request.method = std::string(view(message.method_string()));
    request.target = std::string(view(message.target()));
    for (const auto& field : message)
        request.headers.emplace_back(lower(view(field.name_string())), std::string(view(field.value())));
    return request;
}

std::size_t field_count(const bhttp::request_header<>& message) {
    return static_cast<std::size_t>(std::distance(message.begin(), message.end()));
}

// The peer went away or a deadline passed: nothing to answer.
bool is_disconnect(const beast::error_code& ec) {
    return ec == beast::error::timeout || ec == asio::error::eof || ec == bhttp::error::end_of_stream ||
           ec == bhttp::error::partial_message || ec == asio::error::connection_reset ||
           ec == asio::error::operation_aborted;
}

bool is_own_header(std::string_view name) {
    std::string lowered = lower(name);
    return lowered == "content-length" || lowered == "transfer-encoding" || lowered == "connection";
}

template <class Body>
bhttp::response<Body> message_head(const Response& response, unsigned version, bool keep_alive) {
    bhttp::response<Body> message{static_cast<bhttp::status>(response.status), version};
    for (auto& [name, value] : response.headers) {
        if (!is_own_header(name))
            message.insert(name, value);
    }
    message.keep_alive(keep_alive);
    return message;
}

bhttp::response<bhttp::string_body> to_message(Response response, unsigned version, bool head,
                                               bool keep_alive) {
    auto message = message_head<bhttp::string_body>(response, version, keep_alive);
    if (head) {
        // The headers of the GET answer, without its body.
        message.content_length(response.file ? response.file->size() : response.body.size());
    } else {
        message.body() = std::move(response.body);
        message.prepare_payload();
    }
    return message;
}

// The status line and headers of a file's answer, as they go on the wire.
std::string header_bytes(const Response& response, std::uint64_t size, unsigned version, bool keep_alive) {
    auto message = message_head<bhttp::empty_body>(response, version, keep_alive);
    message.content_length(size);
    bhttp::serializer<false, bhttp::empty_body> serializer{message};
    std::string bytes;
    beast::error_code ec;
    while (!ec && !serializer.is_done()) {
        serializer.next(ec, [&](beast::error_code&, const auto& buffers) {
            bytes += beast::buffers_to_string(buffers);
            serializer.consume(asio::buffer_size(buffers));
        });
    }
    return bytes;
}

// A worker's answer waiting for the I/O thread, which resumes the request's coroutine with it.
struct Answer {
    virtual ~Answer() = default;
    virtual void resume() = 0;
    Response response;
    Answer* next = nullptr;
};

template <class Completion> struct AnswerFor final : Answer {
    explicit AnswerFor(Completion completion) : completion(std::move(completion)) {}
    void resume() override { std::move(completion)(std::move(response)); }
    Completion completion;
};

} // namespace

struct Server::Impl {
    ServerOptions options;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer drain_timer{io};
    asio::steady_timer accept_pause{io};
    std::optional<asio::thread_pool> workers;
    std::size_t max_connections = 0;
    std::uint16_t port = 0;

    // Touched on the I/O thread only.
    std::list<std::shared_ptr<Connection>> connections;
    bool stopping = false;

    std::atomic<bool> run_finished{false};

    // Answers come back from the workers on a lock-free stack, and the one that finds it empty wakes the I/O
    // thread through an eventfd. Handing them back through the io_context instead would take its lock, which
    // the I/O thread takes for every event: under load the two convoyed, and a worker preempted while
    // holding it stalled every connection.
    std::atomic<Answer*> answers{nullptr};
    int wake_fd = -1;
    std::optional<asio::posix::stream_descriptor> wake;
    std::uint64_t wake_count = 0;

    ~Impl() {
        for (Answer* answer = answers.exchange(nullptr); answer;)
            delete std::exchange(answer, answer->next);
        if (!wake && wake_fd >= 0)
            ::close(wake_fd);
    }

    Response refuse(int status, const Request& request) const {
        if (options.error_responder) {
            try {
                return options.error_responder(status, request);
            } catch (...) {
            }
        }
        return Response{.status = status, .headers = {}, .body = {}};
    }

    Response answer_now(Request& request) const {
        try {
            return options.handler(request);
        } catch (...) {
            return refuse(500, request);
        }
    }

    // Runs the handler on the worker pool; the coroutine resumes on the I/O thread with its answer.
    awaitable<Response> handle(Request request) {
        auto initiate = [this](auto completion, Request request) {
            auto answer = std::make_unique<AnswerFor<decltype(completion)>>(std::move(completion));
            asio::post(*workers, [this, answer = std::move(answer), request = std::move(request)]() mutable {
                answer->response = answer_now(request);
                hand_back(answer.release());
            });
        };
        co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Response)>(
            std::move(initiate), asio::use_awaitable, std::move(request));
    }

    // On a worker.
    void hand_back(Answer* answer) {
        Answer* head = answers.load(std::memory_order_relaxed);
        do {
            answer->next = head;
        } while (!answers.compare_exchange_weak(head, answer, std::memory_order_release,
                                                std::memory_order_relaxed));
        if (!head) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wake_fd, &one, sizeof one);
        }
    }

    // On the I/O thread, for as long as it serves: takes every answer handed back, in the order they came.
    void await_answers() {
        wake->async_read_some(asio::buffer(&wake_count, sizeof wake_count),
                              [this](beast::error_code ec, std::size_t) {
                                  if (ec == asio::error::operation_aborted)
                                      return;
                                  Answer* taken = answers.exchange(nullptr, std::memory_order_acquire);
                                  Answer* in_order = nullptr;
                                  while (taken) {
                                      Answer* next = taken->next;
                                      taken->next = in_order;
                                      in_order = taken;
                                      taken = next;
                                  }
                                  while (in_order) {
                                      std::unique_ptr<Answer> answer(std::exchange(in_order, in_order->next));
                                      answer->resume();
                                  }
                                  if (!stopping || !connections.empty())
                                      await_answers();
                              });
    }

    // Once stopping and every connection has ended: nothing is left to wait for, so run() may return.
    void end_if_drained() {
        if (!stopping || !connections.empty())
            return;
        drain_timer.cancel();
        beast::error_code ignored;
        wake->cancel(ignored);
    }

    // Closes the connection that has waited longest for its next request; false when none is idle.
    bool close_oldest_idle() {
        std::shared_ptr<Connection> oldest;
        for (const auto& connection : connections) {
            if (connection->phase == Phase::idle && !connection->closing &&
                (!oldest || connection->idle_since < oldest->idle_since))
                oldest = connection;
        }
        if (!oldest)
            return false;
        oldest->close();
        return true;
    }

    awaitable<void> accept_loop() {
        while (!stopping) {
            beast::error_code ec;
            tcp::socket socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (stopping)
                break;
            if (ec) {
                // Out of descriptors: make room by closing an idle connection, or wait for one to end.
                if ((ec == asio::error::no_descriptors || ec.value() == ENFILE) && !close_oldest_idle()) {
                    accept_pause.expires_after(std::chrono::milliseconds(50));
                    co_await accept_pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                }
                continue;
            }
            socket.set_option(tcp::no_delay(true), ec);
            if (connections.size() >= max_connections && !close_oldest_idle()) {
                socket.close(ec);
                continue;
            }
            auto connection = std::make_shared<Connection>(std::move(socket));
            connections.push_back(connection);
            connection->position = std::prev(connections.end());
            asio::co_spawn(io, serve(connection), asio::detached);
        }
    }

    awaitable<void> serve(std::shared_ptr<Connection> connection) {
        bool reset_on_close = false;
        try {
            reset_on_close = co_await exchange_requests(*connection);
        } catch (...) {
        }
        if (!connection->closing) {
            if (reset_on_close)
                co_await linger(*connection);
            beast::error_code ignored;
            connection->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        }
        connection->stream.close();
        connections.erase(connection->position);
        end_if_drained();
    }

    // Answers requests on one connection until it closes; true when it ends after an answer that left part
    // of a request unread.
    awaitable<bool> exchange_requests(Connection& connection) {
        // A refusal is answered after the loop: GCC 12 destroys temporaries in a co_await expression twice,
        // so the request passed along must be a named object.
        int refusal = 0;
        Request partial;
        const Limits& limits = options.limits;
        auto& stream = connection.stream;
        for (;;) {
            beast::error_code ec;
            if (connection.buffer.size() == 0) {
                connection.phase = Phase::idle;
                connection.idle_since = SteadyClock::now();
                if (stopping)
                    co_return false;
                stream.expires_after(limits.idle_timeout);
                std::size_t read = co_await stream.async_read_some(
                    connection.buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
                if (ec || connection.closing)
                    co_return false;
                connection.buffer.commit(read);
            }

            connection.phase = Phase::header;
            bhttp::request_parser<bhttp::string_body> parser;
            parser.header_limit(
                static_cast<std::uint32_t>(std::min<std::size_t>(limits.max_header_bytes, UINT32_MAX)));
            parser.body_limit(limits.max_body_bytes);
            stream.expires_after(limits.header_timeout);
            co_await bhttp::async_read_header(stream, connection.buffer, parser,
                                              asio::redirect_error(asio::use_awaitable, ec));
            if (connection.closing || is_disconnect(ec))
                co_return false;
            if (ec == bhttp::error::header_limit) {
                refusal = 431;
            } else if (ec == bhttp::error::body_limit) {
                refusal = 413;
                partial = header_part(parser.get());
            } else if (ec) {
                refusal = 400;
            } else if (field_count(parser.get()) > limits.max_header_count) {
                refusal = 431;
            }
            if (refusal)
                break;

            if (!parser.is_done()) {
                connection.phase = Phase::body;
                stream.expires_after(limits.body_timeout);
                if (beast::iequals(parser.get()[bhttp::field::expect], "100-continue")) {
                    bhttp::response<bhttp::empty_body> go_on{bhttp::status::continue_,
                                                             parser.get().version()};
                    co_await bhttp::async_write(stream, go_on, asio::redirect_error(asio::use_awaitable, ec));
                    if (ec || connection.closing)
                        co_return false;
                }
                co_await bhttp::async_read(stream, connection.buffer, parser,
                                           asio::redirect_error(asio::use_awaitable, ec));
                if (connection.closing || is_disconnect(ec))
                    co_return false;
                if (ec) {
                    refusal = ec == bhttp::error::body_limit ? 413 : 400;
                    partial = header_part(parser.get());
                    break;
                }
            }

            connection.phase = Phase::handling;
            stream.expires_never();
            auto message = parser.release();
            const bool head = message.method() == bhttp::verb::head;
            const unsigned version = message.version();
            const bool keep_alive = message.keep_alive();
            Request request = header_part(message);
            request.body = std::move(message.body());
            Response response;
            if (options.answers_inline && options.answers_inline(request))
                response = answer_now(request);
            else
                response = co_await handle(std::move(request));

            connection.phase = Phase::writing;
            const bool keep_going = keep_alive && !stopping && !connection.closing;
            if (response.file && !head) {
                const auto file = std::move(response.file);
                ec = co_await send_file(connection, header_bytes(response, file->size(), version, keep_going),
                                        *file);
            } else {
                auto answer = to_message(std::move(response), version, head, keep_going);
                stream.expires_after(limits.body_timeout);
                co_await bhttp::async_write(stream, answer, asio::redirect_error(asio::use_awaitable, ec));
                if (answer.body().size() >= k_free_on_worker_bytes)
                    asio::post(*workers, [body = std::move(answer.body())] {});
            }
            if (ec || !keep_going)
                co_return false;
        }
        co_return co_await refuse_and_close(connection, refusal, partial);
    }

    // Sends the header and then the file straight from the page cache; the header leaves with the file's
    // first bytes rather than in a packet of its own. A file that turns out shorter than its header said ends
    // the connection, since the answer cannot be completed.
    awaitable<beast::error_code> send_file(Connection& connection, const std::string& header,
                                           const FileBody& file) {
        auto& socket = connection.stream.socket();
        beast::error_code ec;
        socket.native_non_blocking(true, ec);
        if (ec)
            co_return ec;
        const std::uint64_t send = ++connection.files_sent;
        connection.send_deadline.expires_after(options.limits.body_timeout);
        connection.send_deadline.async_wait([weak = connection.weak_from_this(), send](beast::error_code ec) {
            const auto late = weak.lock();
            if (!ec && late && late->files_sent == send)
                late->close();
        });
        const int fd = socket.native_handle();
        const auto end = static_cast<off_t>(file.size());
        std::size_t header_sent = 0;
        off_t offset = 0;
        while (!ec && (header_sent < header.size() || offset < end)) {
            ssize_t n = 0;
            if (header_sent < header.size()) {
                n = ::send(fd, header.data() + header_sent, header.size() - header_sent,
                           MSG_NOSIGNAL | (end > 0 ? MSG_MORE : 0));
                if (n > 0)
                    header_sent += static_cast<std::size_t>(n);
            } else {
                n = ::sendfile(fd, file.fd(), &offset, static_cast<std::size_t>(end - offset));
                if (n == 0)
                    ec = asio::error::eof;
            }
            if (n >= 0 || errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ec.assign(errno, beast::system_category());
                break;
            }
            co_await socket.async_wait(tcp::socket::wait_write,
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (connection.closing)
                ec = asio::error::operation_aborted;
        }
        connection.send_deadline.cancel();
        co_return ec;
    }

    awaitable<bool> refuse_and_close(Connection& connection, int status, const Request& request) {
        connection.phase = Phase::writing;
        auto answer = to_message(refuse(status, request), 11, false, false);
        beast::error_code ec;
        connection.stream.expires_after(options.limits.body_timeout);
        co_await bhttp::async_write(connection.stream, answer, asio::redirect_error(asio::use_awaitable, ec));
        co_return !ec;
    }

    // Closing a socket with unread input makes the system send a reset, which can overtake the answer just
    // written; so the sending side is shut first and a bounded amount of input is read and dropped.
    awaitable<void> linger(Connection& connection) {
        beast::error_code ec;
        connection.stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        connection.stream.expires_after(std::min(options.limits.header_timeout, k_linger_time));
        std::size_t dropped = 0;
        char scratch[16384];
        while (!ec && dropped < k_linger_bytes && !connection.closing) {
            dropped += co_await connection.stream.async_read_some(
                asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
        }
    }

    // On the I/O thread: no new connections, idle ones and half-read headers are closed now, requests in
    // flight get until the drain timeout.
    void begin_stop() {
        if (stopping)
            return;
        stopping = true;
        beast::error_code ignored;
        acceptor.close(ignored);
        accept_pause.cancel();
        for (const auto& connection : connections) {
            if (connection->phase == Phase::idle || connection->phase == Phase::header)
                connection->close();
        }
        if (connections.empty())
            return end_if_drained();
        drain_timer.expires_after(options.limits.drain_timeout);
        drain_timer.async_wait([this](beast::error_code ec) {
            if (ec)
                return; // every connection ended in time
            for (const auto& connection : connections)
                connection->close();
        });
    }
};

Server::Server(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Server::~Server() {
    if (!m_impl->run_finished) {
        stop();
        // Never run: nothing is served, the acceptor just closes.
        m_impl->io.run();
    }
    m_impl->workers->join();
}

std::expected<std::unique_ptr<Server>, std::string> Server::bind(ServerOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    std::size_t descriptors = raise_open_file_limit();
    impl->max_connections = impl->options.limits.max_connections
                                ? impl->options.limits.max_connections
                                : std::max<std::size_t>(16, descriptors > k_reserved_descriptors
                                                                ? descriptors - k_reserved_descriptors
                                                                : 16);
    std::size_t workers = impl->options.workers ? impl->options.workers
                                                : default_worker_count(std::thread::hardware_concurrency());
    impl->workers.emplace(workers);
    impl->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl->wake_fd < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    impl->wake.emplace(impl->io, impl->wake_fd);

    beast::error_code ec;
    auto address = asio::ip::make_address(impl->options.host, ec);
    if (ec)
        return std::unexpected(ec.message());
    tcp::endpoint endpoint(address, impl->options.port);
    auto& acceptor = impl->acceptor;
    // Plain SO_REUSEADDR (never SO_REUSEPORT): a second instance must fail to bind, not share the port.
    if (acceptor.open(endpoint.protocol(), ec); ec)
        return std::unexpected(ec.message());
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec)
        return std::unexpected(ec.message());
    if (acceptor.bind(endpoint, ec); ec)
        return std::unexpected(ec.message());
    if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec)
        return std::unexpected(ec.message());
    impl->port = acceptor.local_endpoint().port();
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::port() const {
    return m_impl->port;
}

void Server::run() {
    Impl& impl = *m_impl;
    asio::co_spawn(impl.io, impl.accept_loop(), asio::detached);
    impl.await_answers();
    impl.io.run();
    impl.run_finished = true;
}

void Server::stop() {
    Impl* impl = m_impl.get();
    asio::post(impl->io, [impl] { impl->begin_stop(); });
}

} // namespace tallyway::http
