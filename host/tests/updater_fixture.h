#pragma once
// A complete surrounding for update checks: a private data folder behind the fake platform, a release server
// on a free loopback port, a signing key made by the real minisign tool, and a log capture.

#include "log/log.h"
#include "platform/fake/fake_platform.h"
#include "update/updater_config.h"

#include "archive_builder.h"
#include "minisign_tool.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <mutex>
#include <string>
#include <vector>

namespace host_test {

class LogLines {
  public:
    LogLines() {
        app_lib::log::set_test_sink(
            [this](app_lib::log::Level level, std::string_view target, std::string_view m) {
                std::lock_guard lock(m_mutex);
                m_lines.push_back(std::string(app_lib::log::level_name(level)) + " [" + std::string(target) +
                                  "] " + std::string(m));
            });
    }
    ~LogLines() { app_lib::log::set_test_sink(nullptr); }
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> starting_with(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : lines())
            if (line.starts_with(prefix))
                out.push_back(line);
        return out;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

struct UpdaterFixture {
    TempDir home;
    app_lib::platform::fake::FakePlatform app{
        app_lib::platform::Paths{.app_data = home.path() / "data",
                                 .logs = home.path() / "logs",
                                 .resources = home.path() / "resources"}};
    TestHttpServer server;
    MinisignKey key;
    LogLines log;
    app_lib::update::UpdaterConfig config{
        .enabled = true,
        .service_origin = server.origin(),
        .public_key = key.public_text(),
        .platform_key = "linux-x86_64",
        .running_version = "1.2.0",
        .manifest_time_limit = std::chrono::seconds(5),
        .install_root = std::nullopt,
    };

    std::filesystem::path data() const { return home.path() / "data"; }
    std::filesystem::path cache() const { return data() / "web-cache"; }

    // Publishes `archive` at /desktop/<name> and returns its artifact JSON with a signature by the test key.
    std::string publish(const std::string& name, const std::string& archive,
                        const std::string& version = "1.2.5") {
        server.answer("/desktop/" + name,
                      {.status = 200, .body = archive, .content_type = "application/gzip"});
        return artifact_json(name, key.sign_release(archive, version));
    }
    std::string artifact_json(const std::string& name, const std::string& signature) const {
        return R"({"url": ")" + server.origin() + "/desktop/" + name + R"(", "signature": )" +
               json_string(signature) + "}";
    }
    void primary(const std::string& body) { server.answer("/desktop/desktop-manifest.json", {200, body}); }
    void latest(const std::string& body) { server.answer("/desktop/latest.json", {200, body}); }

    std::vector<std::string> message_texts() const {
        std::vector<std::string> out;
        for (const auto& m : app.messages())
            out.push_back(m.text);
        return out;
    }

    static std::string json_string(const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c == '"' || c == '\\')
                out += std::string("\\") + c;
            else
                out += c;
        }
        return out + "\"";
    }
};

} // namespace host_test
