#pragma once
// The loopback server in front of the UI bundle on disk: plain HTTP on 127.0.0.1, GET and HEAD only, whole
// files. Connections are served by the shared event-driven HTTP server, so idle keep-alive connections of the
// web view cost a socket and never hold up another request; a file is opened on its I/O thread and sent by
// the kernel from the page cache (sendfile), a slow reader waiting on its socket without holding anyone up.
// The fixed port keeps the page origin, and with it the web view's local storage, the same from one run to
// the next.

#include <tallyway/http/server.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace app_lib::web_server {

inline constexpr std::uint16_t k_default_port = 17346;

class WebServerHandle {
  public:
    // Binds 127.0.0.1:`port` (0: any free port, for tests) and starts serving `root`; `limits` are the
    // deadlines and sizes (tests shorten them). On failure: "web server failed to bind {address} ({error});
    // quit other Tallyway instances if running".
    static std::expected<std::unique_ptr<WebServerHandle>, std::string>
    start(const std::filesystem::path& root, std::uint16_t port = k_default_port,
          const tallyway::http::Limits& limits = {});

    // Stops listening, lets answers in flight finish and ends the threads; the app keeps its handle until the
    // process ends.
    ~WebServerHandle();
    WebServerHandle(const WebServerHandle&) = delete;
    WebServerHandle& operator=(const WebServerHandle&) = delete;

    std::uint16_t port() const;
    std::filesystem::path root() const;

    struct Impl;

  private:
    explicit WebServerHandle(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace app_lib::web_server
