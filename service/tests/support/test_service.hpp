#pragma once

#include "app/options.hpp"
#include "app/service.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace service::testing {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Whether this run's tests use PostgreSQL: TALLYWAY_TEST_POSTGRES names the folder of a test server that
// scripts/postgres-test-server started (it holds the server's URL).
bool on_postgres();

// The database a test uses: a SQLite file in `folder`, or on a PostgreSQL run a database of its own on the
// test server, made fresh and dropped at the end, so tests stay independent and may run at once.
class TestDatabase {
  public:
    explicit TestDatabase(const std::filesystem::path& folder);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    const db::Location& location() const { return m_location; }
    // As given to --db.
    std::string argument() const {
        return m_location.is_postgres() ? m_location.url : m_location.path.string();
    }

  private:
    db::Location m_location;
    std::string m_name; // the PostgreSQL database's name
};

// A clock the test moves by hand; starts at a fixed instant so no test depends on when it runs.
class ManualClock {
  public:
    explicit ManualClock(std::int64_t start_ms)
        : m_now(std::make_shared<std::atomic<std::int64_t>>(start_ms)) {}
    Clock clock() const {
        auto now = m_now;
        return [now] { return now->load(); };
    }
    void set(std::int64_t ms) { *m_now = ms; }
    void advance_ms(std::int64_t ms) { *m_now += ms; }
    std::int64_t now() const { return *m_now; }

  private:
    std::shared_ptr<std::atomic<std::int64_t>> m_now;
};

// Header names compare without regard to case, as in HTTP.
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct Response {
    int status = 0;
    nlohmann::json json; // null when the body is empty or not JSON
    std::string body;
    std::map<std::string, std::string, HeaderNameLess> headers;

    std::string error() const {
        return json.is_object() && json.contains("error") ? json["error"].get<std::string>() : "";
    }
};

inline constexpr const char* k_test_code = "246810";

// Talks HTTP to a service on a loopback port, one connection per request.
class ServiceClient {
  public:
    virtual ~ServiceClient() = default;
    virtual int port() const = 0;

    Response get(const std::string& path, const std::string& token = {},
                 const std::map<std::string, std::string>& headers = {});
    Response send(const std::string& method, const std::string& path,
                  const std::optional<nlohmann::json>& body, const std::string& token = {},
                  const std::map<std::string, std::string>& headers = {});
    // Any method, headers as given; the body is sent as it stands.
    Response request(const std::string& method, const std::string& path,
                     const std::map<std::string, std::string>& headers, const std::string& body = {});
    // Sends a body as given (for malformed input), with the given content type.
    Response send_raw(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& content_type, const std::string& token = {});

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
};

// The real service on a free loopback port, serving from a thread of the test process.
class TestService : public ServiceClient {
  public:
    struct Setup {
        // A SQLite file of the test's own (for tests about the file), or a database it shares between two
        // services; by default a TestDatabase of the service's own.
        std::optional<std::filesystem::path> db_path = {};
        std::optional<db::Location> db = {};
        std::optional<std::filesystem::path> desktop_dir = {};
        std::optional<Clock> clock = {};
        std::int64_t access_token_ttl_sec = 3600;
        std::optional<std::string> dev_email_code = std::string(k_test_code);
        tallyway::http::Limits http_limits = {};
        auth::SignInLimits sign_in_limits = {};
        std::optional<mail::SmtpSettings> smtp = {};
    };

    TestService() : TestService(Setup{}) {}
    explicit TestService(Setup setup);
    ~TestService();

    int port() const override { return m_port; }
    const db::Location& db_location() const { return m_db_location; }
    Context& context() { return m_service->context(); }

  private:
    std::unique_ptr<TempDir> m_temp;
    std::unique_ptr<TestDatabase> m_database;
    db::Location m_db_location;
    std::unique_ptr<app::Service> m_service;
    std::thread m_thread;
    int m_port = 0;
};

// A signed-in user: registered through the API with the test e-mail code.
struct Account {
    std::string email;
    std::string password;
    std::string access_token;
    std::string refresh_token;
    std::int64_t id = 0;
};

Account register_account(ServiceClient& service, const std::string& email,
                         const std::string& password = "correct horse 1");

} // namespace service::testing
