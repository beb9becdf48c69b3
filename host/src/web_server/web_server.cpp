#include "web_server/web_server.h"

#include "platform/posix/files.h"
#include "platform/posix/net.h"
#include "web_server/mime.h"
#include "web_server/url_map.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace app_lib::web_server {

namespace fs = std::filesystem;

namespace {

constexpr const char* k_host = "127.0.0.1";
// Marks an answer that must go out without a Content-Type header until the library's defaults have run.
constexpr const char* k_untyped = "x-tallyway/untyped";

struct Answer {
    int status = 200;
    std::string body = {};
    std::optional<std::string> content_type = std::nullopt;
};

struct Job {
    std::string method;
    std::string target;
    std::promise<Answer> answer;
};

Answer answer(const fs::path& root, std::string_view method, std::string_view target) {
    if (method != "GET" && method != "HEAD")
        return {.status = 405};
    const auto mapped = map_url_to_file(root, target.substr(0, target.find('?')));
    if (!mapped)
        return {.status = mapped.error()};
    // An unreadable file still answers 200, with an empty body.
    return {.status = 200,
            .body = platform::posix::read_whole_file(*mapped).value_or(std::string()),
            .content_type = mime_guess(mapped->string())};
}

} // namespace

struct WebServerHandle::Impl {
    httplib::Server server;
    std::uint16_t port = 0;
    std::thread listener;
    std::thread worker;

    mutable std::mutex root_mutex;
    fs::path root;

    std::mutex queue_mutex;
    std::condition_variable queue_ready;
    std::deque<Job> queue;
    bool stopping = false;

    fs::path current_root() const {
        std::lock_guard lock(root_mutex);
        return root;
    }

    // The library reads requests on its own threads; each one waits here for the single worker's answer.
    std::future<Answer> submit(std::string method, std::string target) {
        std::lock_guard lock(queue_mutex);
        queue.push_back({std::move(method), std::move(target), {}});
        auto future = queue.back().answer.get_future();
        queue_ready.notify_one();
        return future;
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(queue_mutex);
                queue_ready.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty())
                    return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            // The root lock is released before any file is touched.
            job.answer.set_value(answer(current_root(), job.method, job.target));
        }
    }
};

WebServerHandle::WebServerHandle(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

WebServerHandle::~WebServerHandle() {
    m_impl->server.stop();
    if (m_impl->listener.joinable())
        m_impl->listener.join();
    {
        std::lock_guard lock(m_impl->queue_mutex);
        m_impl->stopping = true;
    }
    m_impl->queue_ready.notify_all();
    if (m_impl->worker.joinable())
        m_impl->worker.join();
}

std::uint16_t WebServerHandle::port() const {
    return m_impl->port;
}

fs::path WebServerHandle::root() const {
    return m_impl->current_root();
}

std::expected<std::unique_ptr<WebServerHandle>, std::string> WebServerHandle::start(const fs::path& root,
                                                                                    std::uint16_t port) {
    auto impl = std::make_unique<Impl>();
    impl->root = root;
    Impl& state = *impl;

    // Plain SO_REUSEADDR: the library's default (SO_REUSEPORT) would let a second instance share the port.
    state.server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Headers and body leave in separate writes; without this, delayed acknowledgements hold each answer back
    // for tens of milliseconds.
    state.server.set_tcp_nodelay(true);
    // Every method goes to the worker, which answers 405 for all but GET and HEAD. Whole files only: the
    // library would otherwise compress text types and cut ranges out of the body.
    state.server.set_pre_routing_handler(
        [&state](const httplib::Request& request, httplib::Response& response) {
            auto& editable = const_cast<httplib::Request&>(request);
            editable.ranges.clear();
            editable.headers.erase("Accept-Encoding");
            Answer reply = state.submit(request.method, request.target).get();
            response.status = reply.status;
            response.body = std::move(reply.body);
            response.set_header("Content-Type", reply.content_type.value_or(k_untyped));
            return httplib::Server::HandlerResponse::Handled;
        });
    // The library fills in "text/plain" for a body without a type, and advertises ranges on HEAD; this runs
    // after those defaults and puts the answer back as the worker gave it.
    state.server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.get_header_value("Content-Type") == k_untyped)
            response.headers.erase("Content-Type");
        response.headers.erase("Accept-Ranges");
    });

    // httplib reports a failed bind without its reason; binding the same address once more recovers the
    // system's text for the message.
    const std::string address = std::string(k_host) + ":" + std::to_string(port);
    const auto fail_to_bind = [&](const std::string& reason) {
        return std::unexpected("web server failed to bind " + address + " (" + reason +
                               "); quit other Tallyway instances if running");
    };
    if (port == 0) {
        const int bound = state.server.bind_to_any_port(k_host);
        if (bound <= 0)
            return fail_to_bind(platform::posix::bind_error_text(k_host, 0));
        state.port = static_cast<std::uint16_t>(bound);
    } else {
        if (!state.server.bind_to_port(k_host, port))
            return fail_to_bind(platform::posix::bind_error_text(k_host, port));
        state.port = port;
    }

    std::unique_ptr<WebServerHandle> handle(new WebServerHandle(std::move(impl)));
    try {
        state.worker = std::thread([&state] { state.work(); });
        state.listener = std::thread([&state] { state.server.listen_after_bind(); });
    } catch (const std::system_error&) {
        return std::unexpected(std::string("failed to spawn thread")); // the handle ends what did start
    }
    // A stop() that comes before the listener runs would be lost and leave the destructor waiting for ever.
    while (!state.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return handle;
}

} // namespace app_lib::web_server
