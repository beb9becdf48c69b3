#include "app/service.hpp"

#include "app/routes.hpp"
#include "crypto/key_file.hpp"
#include "crypto/secrets.hpp"
#include "db/shared_key.hpp"

#include <sodium.h>

#include <thread>

namespace service::app {

std::expected<std::unique_ptr<Service>, std::string> Service::open(const Options& options, Clock clock) {
    if (sodium_init() < 0)
        return std::unexpected("initialising libsodium failed");
    std::size_t workers = options.workers
                              ? options.workers
                              : tallyway::http::default_worker_count(std::thread::hardware_concurrency());
    // A reading connection per worker: a worker never waits for another one's reader.
    auto db = options.db_url.empty() ? db::Database::open(options.db_path, workers)
                                     : db::Database::open_postgres(options.db_url, workers);
    if (!db)
        return std::unexpected(db.error());
    // Beside a SQLite file the key has a file of its own; processes sharing a PostgreSQL database share it
    // there, since each must check the codes the others sent.
    auto code_key = options.db_url.empty() ? crypto::load_or_create_key(options.db_path.string() + ".key")
                                           : db::shared_key(**db, "email_codes", crypto::random_key());
    if (!code_key)
        return std::unexpected(code_key.error());
    std::unique_ptr<Service> service(new Service());
    service->m_options = options;
    service->m_db = std::move(*db);
    service->m_sign_in_throttle =
        std::make_unique<auth::SignInThrottle>(*service->m_db, options.sign_in_limits);
    service->m_hash_slots = std::make_unique<crypto::HashSlots>(options.password_hash_slots);
    if (options.smtp)
        service->m_mailer = std::make_unique<mail::SmtpMailer>(*options.smtp);
    service->m_context = std::make_unique<Context>(Context{
        .db = *service->m_db,
        .now = std::move(clock),
        .public_origin = {},
        .dev_email_code = options.dev_email_code,
        .access_token_ttl_ms = options.access_token_ttl_sec * 1000,
        .desktop_dir = options.desktop_dir,
        .code_key = std::move(*code_key),
        .sign_in_throttle = *service->m_sign_in_throttle,
        .hash_slots = *service->m_hash_slots,
        .mailer = service->m_mailer.get(),
    });
    register_routes(service->m_router, *service->m_context);
    // GET answers only read, so they run on the reading connections and never wait behind a write.
    auto dispatch = [router = &service->m_router](http::Request& request) {
        if (request.method == http::Method::get) {
            db::ReadOnlyScope reading;
            return router->dispatch(request);
        }
        return router->dispatch(request);
    };
    service->m_server = std::make_unique<http::Server>(std::move(dispatch), options.http_limits, workers,
                                                       options.allowed_hosts);
    return service;
}

Service::~Service() = default;

std::expected<int, std::string> Service::bind() {
    auto port = m_server->bind(m_options.host, m_options.port);
    if (!port)
        return port;
    // Addresses handed to the client must be reachable from it; a wildcard listen address is not.
    std::string host = m_options.host;
    if (host == "0.0.0.0" || host == "::" || host.empty())
        host = "127.0.0.1";
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    m_listening_origin = "http://" + host + ":" + std::to_string(*port);
    m_context->public_origin = m_options.public_origin.value_or(m_listening_origin);
    return port;
}

void Service::run() {
    m_server->run();
}

void Service::stop() {
    m_server->stop();
}

} // namespace service::app
