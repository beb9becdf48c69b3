#include "support/test_service.hpp"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace service::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallyway-service-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

TestService::TestService(Setup setup) {
    m_temp = std::make_unique<TempDir>();
    m_db_path = setup.db_path.value_or(m_temp->path() / "service.db");
    app::Options options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.db_path = m_db_path;
    options.desktop_dir = setup.desktop_dir;
    options.dev_email_code = setup.dev_email_code;
    options.access_token_ttl_sec = setup.access_token_ttl_sec;
    auto opened = setup.clock ? app::Service::open(options, *setup.clock) : app::Service::open(options);
    if (!opened)
        throw std::runtime_error("service did not open: " + opened.error());
    m_service = std::move(*opened);
    auto port = m_service->bind();
    if (!port)
        throw std::runtime_error("service did not bind: " + port.error());
    m_port = *port;
    m_thread = std::thread([this] { m_service->run(); });
}

TestService::~TestService() {
    m_service->stop();
    m_thread.join();
}

namespace {

Response convert(const httplib::Result& result) {
    Response response;
    if (!result)
        throw std::runtime_error("request failed: " + httplib::to_string(result.error()));
    response.status = result->status;
    response.body = result->body;
    for (const auto& [name, value] : result->headers)
        response.headers[name] = value;
    response.json = nlohmann::json::parse(result->body, nullptr, false);
    if (response.json.is_discarded())
        response.json = nullptr;
    return response;
}

httplib::Headers make_headers(const std::string& token, const std::map<std::string, std::string>& extra) {
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    for (const auto& [name, value] : extra)
        headers.emplace(name, value);
    return headers;
}

} // namespace

Response TestService::get(const std::string& path, const std::string& token,
                          const std::map<std::string, std::string>& headers) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_tcp_nodelay(true);
    return convert(client.Get(path, make_headers(token, headers)));
}

Response TestService::send(const std::string& method, const std::string& path,
                           const std::optional<nlohmann::json>& body, const std::string& token,
                           const std::map<std::string, std::string>& headers) {
    std::string text = body ? body->dump() : std::string();
    httplib::Client client("127.0.0.1", m_port);
    client.set_tcp_nodelay(true);
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.headers = make_headers(token, headers);
    if (body) {
        request.body = text;
        request.set_header("Content-Type", "application/json");
    }
    return convert(client.send(request));
}

Response TestService::send_raw(const std::string& method, const std::string& path, const std::string& body,
                               const std::string& content_type, const std::string& token) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_tcp_nodelay(true);
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.headers = make_headers(token, {});
    request.body = body;
    if (!content_type.empty())
        request.set_header("Content-Type", content_type);
    return convert(client.send(request));
}

Account register_account(TestService& service, const std::string& email, const std::string& password) {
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
