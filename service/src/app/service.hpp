#pragma once

#include "app/options.hpp"
#include "auth/sign_in_throttle.hpp"
#include "core/context.hpp"
#include "crypto/hash_slots.hpp"
#include "db/database.hpp"
#include "http/router.hpp"
#include "http/server.hpp"

#include <expected>
#include <memory>
#include <string>

namespace service::app {

// The whole service: database, routes and HTTP server, started and stopped as one.
class Service {
  public:
    static std::expected<std::unique_ptr<Service>, std::string> open(const Options& options,
                                                                     Clock clock = system_clock_ms);
    ~Service();

    // Binds the socket; answers the port (useful when the options asked for port 0).
    std::expected<int, std::string> bind();
    // Serves until stop() has let the requests in flight finish.
    void run();
    // Stops accepting and winds down; safe from any thread.
    void stop();

    Context& context() { return *m_context; }
    // "http://HOST:PORT" of the socket, known once bound.
    const std::string& listening_origin() const { return m_listening_origin; }

  private:
    Service() = default;

    Options m_options;
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<auth::SignInThrottle> m_sign_in_throttle;
    std::unique_ptr<crypto::HashSlots> m_hash_slots;
    std::unique_ptr<mail::SmtpMailer> m_mailer;
    std::unique_ptr<Context> m_context;
    http::Router m_router;
    std::unique_ptr<http::Server> m_server;
    std::string m_listening_origin;
};

} // namespace service::app
