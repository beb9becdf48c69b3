/*
 * Provides the test scaffolding: temporary folders, a database per test, an in-process service on
 * its own thread, and an HTTP client. TestDatabase uses SQLite unless TALLYWAY_TEST_POSTGRES is
 * set, in which case it creates a randomly named database and drops it in its destructor.
 * TestService binds before starting its serving thread, and its destructor stops, joins and
 * releases the service in that order. get, send and send_raw add headers and then go through
 * request, which opens one connection per call.
 */
#include "support/test_service.hpp"

#include "crypto/secrets.hpp"

#include <tallyway/http/client.h>

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace service::testing {

// Compares letter by letter after lowering case, so "ETag" and "etag" are one key in a response's
// header map.
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallyway-service-test-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place and creates the folder, so the edited pattern is
    // the path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

namespace {

std::optional<std::string> postgres_server_url() {
    const char* folder = std::getenv("TALLYWAY_TEST_POSTGRES");
    // Unset or empty means SQLite; a set variable whose folder has no url line throws instead of
    // falling back.
    if (!folder || !*folder)
        return std::nullopt;
    std::ifstream file(std::filesystem::path(folder) / "url");
    std::string url;
    if (!std::getline(file, url) || url.empty())
        throw std::runtime_error(std::string("no test PostgreSQL server in ") + folder);
    return url;
}

// Runs one statement on the test server's maintenance database.
void run_on_server(const std::string& sql) {
    // Only reached on PostgreSQL runs, so the optional holds a URL; errors are collected so the
    // connection is finished before throwing.
    PGconn* conn = PQconnectdb(postgres_server_url()->c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    if (!error.empty())
        throw std::runtime_error(sql + ": " + error);
}

} // namespace

bool on_postgres() {
    return postgres_server_url().has_value();
}

TestDatabase::TestDatabase(const std::filesystem::path& folder) {
    auto server = postgres_server_url();
    if (!server) {
        m_location.path = folder / "service.db";
        return;
    }
    // Letters and digits only: the name goes into the statement text.
    m_name = "test_" + crypto::random_token().substr(0, 20);
    // Also lowercased below, since PostgreSQL folds unquoted names to lower case, keeping the
    // created name and the one put in the URL the same.
    std::erase_if(m_name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '_'; });
    for (char& c : m_name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    run_on_server("CREATE DATABASE " + m_name);
    std::string url = *server;
    // Only the database name is swapped: ".../postgres?opts" becomes ".../test_abc?opts".
    auto slash = url.find("/postgres?");
    if (slash == std::string::npos)
        throw std::runtime_error("the test server's URL names no postgres database: " + url);
    m_location.url = url.replace(slash + 1, std::string("postgres").size(), m_name);
}

TestDatabase::~TestDatabase() {
    if (m_name.empty())
        return;
    try {
        // WITH (FORCE) ends sessions still connected, and a failure is reported as a test failure
        // instead of leaving the destructor as an exception.
        run_on_server("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
}

TestService::TestService(Setup setup) {
    // Made first because a default TestDatabase places its SQLite file inside it.
    m_temp = std::make_unique<TempDir>();
    // An explicit file path wins over a shared location; with neither, the service owns a fresh
    // database.
    if (setup.db_path) {
        m_db_location.path = *setup.db_path;
    } else if (setup.db) {
        m_db_location = *setup.db;
    } else {
        m_database = std::make_unique<TestDatabase>(m_temp->path());
        m_db_location = m_database->location();
    }
    app::Options options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.db_path = m_db_location.path;
    options.db_url = m_db_location.url;
    options.desktop_dir = setup.desktop_dir;
    options.dev_email_code = setup.dev_email_code;
    options.access_token_ttl_sec = setup.access_token_ttl_sec;
    options.http_limits = setup.http_limits;
    options.sign_in_limits = setup.sign_in_limits;
    options.smtp = setup.smtp;
    auto opened = setup.clock ? app::Service::open(options, *setup.clock) : app::Service::open(options);
    if (!opened)
        throw std::runtime_error("service did not open: " + opened.error());
    m_service = std::move(*opened);
    // Port 0 lets bind choose; binding before the thread starts means requests can be sent once
    // the constructor returns.
    auto port = m_service->bind();
    if (!port)
        throw std::runtime_error("service did not bind: " + port.error());
    m_port = *port;
    m_thread = std::thread([this] { m_service->run(); });
}

TestService::~TestService() {
    m_service->stop();
    m_thread.join();
    m_service.reset(); // closes the database before the test's database is dropped
}

Response ServiceClient::request(const std::string& method, const std::string& path,
                                const std::map<std::string, std::string>& headers, const std::string& body) {
    tallyway::http::Request request{.method = method, .target = path, .headers = {}, .body = body};
    for (const auto& [name, value] : headers)
        request.headers.emplace_back(name, value);
    tallyway::http::Client client("127.0.0.1", static_cast<std::uint16_t>(port()));
    auto answer = client.send(request);
    if (!answer)
        throw std::runtime_error("request failed: " + answer.error());
    Response response;
    response.status = answer->status;
    response.body = answer->body;
    for (const auto& [name, value] : answer->headers)
        response.headers.emplace(name, value);
    // Parses without throwing: an empty or non-JSON body is discarded and stored as null.
    response.json = nlohmann::json::parse(answer->body, nullptr, false);
    if (response.json.is_discarded())
        response.json = nullptr;
    return response;
}

namespace {

std::map<std::string, std::string> with_token(const std::string& token,
                                              std::map<std::string, std::string> headers) {
    // An empty token adds nothing; emplace keeps an Authorization header the caller already gave.
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return headers;
}

} // namespace

Response ServiceClient::get(const std::string& path, const std::string& token,
                            const std::map<std::string, std::string>& headers) {
    return request("GET", path, with_token(token, headers));
}

Response ServiceClient::send(const std::string& method, const std::string& path,
                             const std::optional<nlohmann::json>& body, const std::string& token,
                             const std::map<std::string, std::string>& headers) {
    auto all = with_token(token, headers);
    // Content-Type is added only with a body, and one the caller gave is kept; with no body an
    // empty string is sent.
    if (body)
        all.emplace("Content-Type", "application/json");
    return request(method, path, all, body ? body->dump() : std::string());
}

Response ServiceClient::send_raw(const std::string& method, const std::string& path, const std::string& body,
                                 const std::string& content_type, const std::string& token) {
    auto all = with_token(token, {});
    if (!content_type.empty())
        all.emplace("Content-Type", content_type);
    return request(method, path, all, body);
}

Account register_account(ServiceClient& service, const std::string& email, const std::string& password) {
    // A failed registration returns the e-mail and password with empty tokens and id 0.
    Account account{email, password, {}, {}, 0};
    auto sent = service.send("POST", "/v1/auth/email/send-code",
                             nlohmann::json{{"email", email}, {"purpose", "register"}});
    EXPECT_EQ(sent.status, 200) << sent.body;
    auto registered =
        service.send("POST", "/v1/auth/register",
                     nlohmann::json{{"email", email}, {"password", password}, {"code", k_test_code}});
    EXPECT_EQ(registered.status, 200) << registered.body;
    if (registered.status != 200)
        return account;
    account.access_token = registered.json["accessToken"];
    account.refresh_token = registered.json["refreshToken"];
    account.id = registered.json["user"]["id"];
    return account;
}

} // namespace service::testing
