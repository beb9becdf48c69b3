// Starts the real executable the way the browser and desktop suites do: read the port from the first line,
// talk HTTP, stop it with a signal.
#include "support/test_service.hpp"

#include <httplib.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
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

        httplib::Client client("127.0.0.1", port);
        auto health = client.Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
        EXPECT_TRUE(std::filesystem::exists(db));

        kill(child.pid, signal_number);
        EXPECT_EQ(wait_exit(child.pid), 0);
        fclose(child.out);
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
