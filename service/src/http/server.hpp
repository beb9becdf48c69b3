#pragma once

#include "http/host_check.hpp"
#include "http/message.hpp"

#include <tallyway/http/server.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service::http {

// Request bodies larger than this are refused before they reach a handler (avatar pictures are the largest).
inline constexpr std::size_t k_max_request_body = 6 * 1024 * 1024;

// Answers one request; runs on a worker thread, so it may block.
using Dispatch = std::function<Reply(Request&)>;

// The HTTP layer: turns requests of the shared HTTP server into Requests for the router, refuses foreign Host
// names, answers CORS preflights and adds the CORS headers for allowed origins.
class Server {
  public:
    // `allowed_hosts`: the names answered besides loopback ones when listening on another address.
    Server(Dispatch dispatch, tallyway::http::Limits limits, std::size_t workers,
           std::vector<std::string> allowed_hosts = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the listening socket; port 0 picks a free port. Answers the bound port.
    std::expected<int, std::string> bind(const std::string& host, int port);
    // Serves until stop() has let the requests in flight finish.
    void run();
    // Safe to call from any thread, also before run() has started.
    void stop();

  private:
    Dispatch m_dispatch;
    tallyway::http::Limits m_limits;
    std::size_t m_workers;
    std::vector<std::string> m_allowed_hosts;
    HostPolicy m_host_policy;
    std::unique_ptr<tallyway::http::Server> m_server;
};

} // namespace service::http
