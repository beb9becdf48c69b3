#pragma once

#include "http/router.hpp"

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

namespace service::http {

// Request bodies larger than this are refused before they reach a handler (avatar pictures are the largest).
inline constexpr std::size_t k_max_request_body = 6 * 1024 * 1024;

// The HTTP layer: turns library requests into Requests for the router, answers CORS preflights and adds the
// CORS headers for allowed origins.
class Server {
  public:
    explicit Server(const Router& router);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the listening socket; port 0 picks a free port. Answers the bound port.
    std::expected<int, std::string> bind(const std::string& host, int port);
    // Serves until stop() is called; answers false when serving failed.
    bool run();
    // Safe to call from any thread, also before run() has started.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace service::http
