#include "support/test_service.hpp"

#include <tallyway/http/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace service::testing {

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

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
    options.http_limits = setup.http_limits;
    options.sign_in_limits = setup.sign_in_limits;
    options.smtp = setup.smtp;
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
    response.json = nlohmann::json::parse(answer->body, nullptr, false);
    if (response.json.is_discarded())
        response.json = nullptr;
    return response;
}

namespace {

std::map<std::string, std::string> with_token(const std::string& token,
                                              std::map<std::string, std::string> headers) {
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
