// Starts the real executable the way the browser and desktop suites do: read the port from the first line,
// talk HTTP, stop it with a signal.
#include "db/database.hpp"
#include "support/test_service.hpp"

#include <tallyway/http/client.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace service::testing {
namespace {

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child spawn(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::vector<char*> argv;
        std::string exe = TALLYWAY_SERVICE_EXE;
        argv.push_back(exe.data());
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    return Child{pid, fdopen(pipe_fds[0], "r")};
}

int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ServiceProcess, PrintsItsAddressServesAndStopsCleanlyOnEachStopSignal) {
    if (on_postgres())
        GTEST_SKIP() << "about the SQLite file the service makes";
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        auto db = dir.path() / "nested" / "service.db";
        Child child = spawn({"--listen", "127.0.0.1:0", "--db", db.string()});
        ASSERT_GT(child.pid, 0);
        char line[256] = {};
        ASSERT_NE(fgets(line, sizeof line, child.out), nullptr);
        std::string text(line);
        ASSERT_TRUE(text.starts_with("listening on http://127.0.0.1:")) << text;
        int port = std::stoi(text.substr(std::string("listening on http://127.0.0.1:").size()));

        tallyway::http::Client client("127.0.0.1", static_cast<std::uint16_t>(port));
        auto health = client.send({.method = "GET", .target = "/healthz", .headers = {}, .body = {}});
        ASSERT_TRUE(health) << health.error();
        EXPECT_EQ(health->status, 200);
        EXPECT_TRUE(std::filesystem::exists(db));

        kill(child.pid, signal_number);
        EXPECT_EQ(wait_exit(child.pid), 0);
        fclose(child.out);
    }
}

// A stream of writes from several keep-alive clients meets SIGTERM: every write the service acknowledged is
// in the database afterwards, once, and the process exits 0.
TEST(ServiceProcess, StopSignalDuringWritesLosesNoAcknowledgedWrite) {
    TempDir dir;
    TestDatabase database(dir.path());
    Child child =
        spawn({"--listen", "127.0.0.1:0", "--db", database.argument(), "--dev-email-code", k_test_code});
    ASSERT_GT(child.pid, 0);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, child.out), nullptr);
    auto port = static_cast<std::uint16_t>(std::stoi(std::string(line).substr(30)));

    auto post = [&](tallyway::http::Client& client, const std::string& path, const nlohmann::json& body,
                    const std::string& token = {}) {
        tallyway::http::Request request{.method = "POST", .target = path, .headers = {}, .body = body.dump()};
        request.headers.emplace_back("Content-Type", "application/json");
        if (!token.empty())
            request.headers.emplace_back("Authorization", "Bearer " + token);
        return client.send(request);
    };
    tallyway::http::Client setup("127.0.0.1", port);
    ASSERT_TRUE(
        post(setup, "/v1/auth/email/send-code", {{"email", "stop@example.com"}, {"purpose", "register"}}));
    auto registered =
        post(setup, "/v1/auth/register",
             {{"email", "stop@example.com"}, {"password", "correct horse 1"}, {"code", k_test_code}});
    ASSERT_TRUE(registered && registered->status == 200);
    std::string token = nlohmann::json::parse(registered->body)["accessToken"];

    std::mutex mutex;
    std::condition_variable progress;
    std::vector<std::string> acknowledged;
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            tallyway::http::Client client("127.0.0.1", port);
            for (int i = 0;; ++i) {
                std::string title = "writer " + std::to_string(w) + " #" + std::to_string(i);
                auto answer = post(client, "/v1/tasks", {{"title", title}}, token);
                if (!answer || answer->status != 201)
                    return; // the service has stopped
                std::lock_guard lock(mutex);
                acknowledged.push_back(title);
                progress.notify_all();
            }
        });
    }
    {
        std::unique_lock lock(mutex);
        progress.wait(lock, [&] { return acknowledged.size() >= 200; });
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(wait_exit(child.pid), 0);
    for (auto& writer : writers)
        writer.join();
    fclose(child.out);

    auto reopened = db::Database::open(database.location());
    ASSERT_TRUE(reopened) << reopened.error();
    auto conn = (*reopened)->lock();
    for (const auto& title : acknowledged) {
        auto count = conn.query_one("SELECT COUNT(*) AS n FROM tasks WHERE title = ?", {title});
        ASSERT_TRUE(count && *count);
        EXPECT_EQ((*count)->integer("n"), 1) << title;
    }
}

TEST(ServiceProcess, RefusesBadFlagsWithUsage) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--listen", "nowhere"}, {"--dev-email-code", "12ab56"}, {"--frobnicate"}, {"--db"}}) {
        Child child = spawn(args);
        ASSERT_GT(child.pid, 0);
        EXPECT_EQ(wait_exit(child.pid), 2) << args.front();
        fclose(child.out);
    }
}

} // namespace
} // namespace service::testing
