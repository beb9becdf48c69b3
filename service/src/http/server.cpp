#include "http/server.hpp"

#include "http/cors.hpp"
#include "http/reply.hpp"
#include "logging/log.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

namespace service::http {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Also runs from the error handler after a route answered 4xx/5xx; a second Allow-Origin header would make
// browsers refuse the answer, so it is added once.
void apply_cors(const httplib::Request& request, httplib::Response& response) {
    std::string origin = request.get_header_value("Origin");
    if (origin.empty() || !is_allowed_origin(origin) || response.has_header("Access-Control-Allow-Origin"))
        return;
    response.set_header("Access-Control-Allow-Origin", origin);
    response.set_header("Vary", "Origin");
}

void write_reply(const Reply& reply, httplib::Response& response) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    response.set_header("X-Content-Type-Options", "nosniff");
    if (!reply.body.empty() || !reply.content_type.empty())
        response.set_content(reply.body,
                             reply.content_type.empty() ? "application/octet-stream" : reply.content_type);
}

std::string_view status_text(int status) {
    switch (status) {
    case 413:
        return "请求体过大";
    case 404:
        return "接口不存在";
    case 500:
        return "服务器内部错误，请稍后重试";
    default:
        return "请求格式无效";
    }
}

} // namespace

struct Server::Impl {
    const Router& router;
    httplib::Server server;
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> run_entered{false};
    std::atomic<bool> run_finished{false};

    explicit Impl(const Router& r) : router(r) {}

    void handle(Method method, const httplib::Request& raw, httplib::Response& response) {
        Request request;
        request.method = method;
        request.path = raw.path;
        for (const auto& [name, value] : raw.params)
            request.query.emplace(name, value); // emplace keeps the first of repeated names
        for (const auto& [name, value] : raw.headers)
            request.headers.emplace(lower(name), value);
        request.body = raw.body;
        write_reply(router.dispatch(request), response);
        apply_cors(raw, response);
    }
};

Server::Server(const Router& router) : m_impl(std::make_unique<Impl>(router)) {
    auto& server = m_impl->server;
    Impl* impl = m_impl.get();
    server.set_payload_max_length(k_max_request_body);
    // Headers and body go out in separate writes; without this, Nagle's algorithm and delayed ACKs add ~40
    // ms.
    server.set_tcp_nodelay(true);
    auto route = [impl](Method method) {
        return [impl, method](const httplib::Request& request, httplib::Response& response) {
            impl->handle(method, request, response);
        };
    };
    server.Get(".*", route(Method::get));
    server.Post(".*", route(Method::post));
    server.Put(".*", route(Method::put));
    server.Patch(".*", route(Method::patch));
    server.Delete(".*", route(Method::del));
    server.Options(".*", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 204;
        apply_cors(request, response);
        if (response.has_header("Access-Control-Allow-Origin")) {
            response.set_header("Access-Control-Allow-Methods", std::string(k_allowed_methods));
            response.set_header("Access-Control-Allow-Headers", std::string(k_allowed_headers));
            response.set_header("Access-Control-Max-Age", "600");
        }
    });
    // Errors raised by the library itself (oversized or malformed requests) get the same JSON form as ours.
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        if (response.body.empty())
            write_reply(error_reply(response.status, status_text(response.status)), response);
        apply_cors(request, response);
    });
    server.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown exception";
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            logging::error("request " + request.method + " " + request.path + " failed: " + what);
            write_reply(error_reply(500, status_text(500)), response);
            apply_cors(request, response);
        });
}

Server::~Server() = default;

std::expected<int, std::string> Server::bind(const std::string& host, int port) {
    if (port == 0) {
        int bound = m_impl->server.bind_to_any_port(host);
        if (bound <= 0)
            return std::unexpected("binding " + host + " to a free port failed");
        return bound;
    }
    if (!m_impl->server.bind_to_port(host, port))
        return std::unexpected("binding " + host + ":" + std::to_string(port) + " failed");
    return port;
}

bool Server::run() {
    m_impl->run_entered = true;
    bool served = m_impl->stop_requested || m_impl->server.listen_after_bind() || m_impl->stop_requested;
    m_impl->run_finished = true;
    return served;
}

void Server::stop() {
    m_impl->stop_requested = true;
    if (!m_impl->run_entered)
        return; // run() sees the flag and returns at once
    // The library ignores stop() until its accept loop is running, so wait for that moment.
    while (!m_impl->server.is_running() && !m_impl->run_finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_impl->server.stop();
}

} // namespace service::http
