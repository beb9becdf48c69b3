#pragma once
// A blocking HTTP/1.1 client over one kept-alive connection, for the test suites and benchmarks that talk to
// the servers for real.

#include "tallyway/http/server.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace tallyway::http {

class Client {
  public:
    Client(std::string host, std::uint16_t port);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request as given (Host and Content-Length are added) and answers the response, header names
    // in lower case. The connection opens on first use and stays open while the server keeps it; a request
    // that finds it closed by the server goes out once more on a new one. Errors are the system's text.
    std::expected<Response, std::string> send(const Request& request);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tallyway::http
