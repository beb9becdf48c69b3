#include "web_server/web_server.h"

#include "platform/posix/files.h"
#include "web_server/mime.h"
#include "web_server/url_map.h"

#include <thread>

namespace app_lib::web_server {

namespace fs = std::filesystem;

namespace {

constexpr const char* k_host = "127.0.0.1";

// Whole files only, whatever the request asks for (no ranges, no compression); a file without a known type
// goes out without a Content-Type header.
tallyway::http::Response answer(const fs::path& root, const fs::path& real_root, std::string_view method,
                                std::string_view target) {
    if (method != "GET" && method != "HEAD")
        return {.status = 405, .headers = {}, .body = {}};
    const auto mapped = map_url_to_file(root, real_root, target.substr(0, target.find('?')));
    if (!mapped)
        return {.status = mapped.error(), .headers = {}, .body = {}};
    tallyway::http::Response response;
    if (auto type = mime_guess(mapped->string()))
        response.headers.emplace_back("Content-Type", std::move(*type));
    // An unreadable file still answers 200, with an empty body.
    if (const auto file = platform::posix::open_for_reading(*mapped))
        response.file = std::make_shared<tallyway::http::FileBody>(file->fd, file->size);
    return response;
}

} // namespace

struct WebServerHandle::Impl {
    // Both fixed while the server runs; the real root is resolved once, since resolving it took a system call
    // per path component on every request.
    fs::path root;
    fs::path real_root;

    std::thread io;
    std::unique_ptr<tallyway::http::Server> server; // ends first: its I/O thread reads `root`
};

WebServerHandle::WebServerHandle(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

WebServerHandle::~WebServerHandle() {
    m_impl->server->stop();
    if (m_impl->io.joinable())
        m_impl->io.join();
}

std::uint16_t WebServerHandle::port() const {
    return m_impl->server->port();
}

fs::path WebServerHandle::root() const {
    return m_impl->root;
}

std::expected<std::unique_ptr<WebServerHandle>, std::string>
WebServerHandle::start(const fs::path& root, std::uint16_t port, const tallyway::http::Limits& limits) {
    auto impl = std::make_unique<Impl>();
    impl->root = root;
    impl->real_root = real_root_of(root);
    Impl& state = *impl;

    tallyway::http::ServerOptions options;
    options.host = k_host;
    options.port = port;
    options.limits = limits;
    options.handler = [&state](tallyway::http::Request& request) {
        return answer(state.root, state.real_root, request.method, request.target);
    };
    // Every answer is a file opened and handed to the kernel to send, which takes microseconds: answered on
    // the I/O thread, without the round trip through a worker that cost more than the answer itself.
    options.answers_inline = [](const tallyway::http::Request&) { return true; };
    options.workers = 1;
    auto server = tallyway::http::Server::bind(std::move(options));
    if (!server)
        return std::unexpected("web server failed to bind " + std::string(k_host) + ":" +
                               std::to_string(port) + " (" + server.error() +
                               "); quit other Tallyway instances if running");
    state.server = std::move(*server);

    std::unique_ptr<WebServerHandle> handle(new WebServerHandle(std::move(impl)));
    try {
        state.io = std::thread([&state] { state.server->run(); });
    } catch (const std::system_error&) {
        return std::unexpected(std::string("failed to spawn thread")); // the handle ends what did start
    }
    return handle;
}

} // namespace app_lib::web_server
