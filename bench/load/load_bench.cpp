// Prints how the release service holds up under wrk: several signed-in users, each with a few hundred tasks,
// listing, creating, completing and reading the completed page at once (bench/load/mix.lua), at 8, 64 and
// 256 connections as fast as answers come, and at 64 connections held to a steady request rate. Each figure
// line gives throughput, p50/p99/max latency and errors; a probe opens a new connection for GET /healthz
// every 20 ms throughout and reports its slowest answer. The service's CPU time per answered request (all its
// threads, and its I/O thread alone) is printed too: on a shared machine it moves far less with the load than
// the wall-clock figures do. Every run starts a fresh service on a free port with a fresh database. Usage:
//   load_bench --service BIN --script mix.lua [--wrk PATH] [--users N] [--tasks N] [--duration S] [--rate R]

#include "measure.h"

#include <nlohmann/json.hpp>
#include <tallyway/http/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Settings {
    std::string service, script, wrk = "wrk";
    int users = 8, tasks = 200, duration_s = 10, rate = 1000;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "load_bench: %s\n", message.c_str());
    std::exit(1);
}

// A child process whose standard output we read.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;

    // The child's standard error goes to `log` when given.
    explicit Child(const std::vector<std::string>& args, const std::string& log = {}) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0)
            fail("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        if (!log.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            fail("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        out = ::fdopen(pipe_fds[0], "r");
    }
    Child(const Child&) = delete;
    ~Child() {
        if (out)
            std::fclose(out);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }

    std::string read_line() {
        char line[4096];
        return std::fgets(line, sizeof line, out) ? std::string(line) : std::string();
    }
    std::string read_all() {
        std::string text;
        for (std::string line; !(line = read_line()).empty();)
            text += line;
        return text;
    }
};

json must(tallyway::http::Client& client, const std::string& method, const std::string& target,
          const std::string& token, const json& body, int status) {
    tallyway::http::Request request{.method = method, .target = target, .headers = {}, .body = {}};
    if (!token.empty())
        request.headers.emplace_back("Authorization", "Bearer " + token);
    if (method != "GET") {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body.is_null() ? "" : body.dump();
    }
    auto response = client.send(request);
    if (!response || response->status != status)
        fail(method + " " + target + ": " + (response ? response->body : response.error()));
    return response->body.empty() ? json() : json::parse(response->body);
}

// Registers the users and gives each its tasks (a quarter completed); writes the accounts file mix.lua reads.
void seed(std::uint16_t port, const Settings& settings, const fs::path& accounts) {
    std::ofstream out(accounts);
    out << "accounts = {\n";
    for (int u = 0; u < settings.users; ++u) {
        tallyway::http::Client client("127.0.0.1", port);
        const std::string email = "load" + std::to_string(u) + "@example.com";
        must(client, "POST", "/v1/auth/email/send-code", "", {{"email", email}, {"purpose", "register"}},
             200);
        const json tokens = must(client, "POST", "/v1/auth/register", "",
                                 {{"email", email}, {"password", "load-password"}, {"code", "135790"}}, 200);
        const std::string token = tokens["accessToken"];
        out << "  { token = \"" << token << "\", open = {";
        for (int i = 0; i < settings.tasks; ++i) {
            const bool completed = i % 4 == 0;
            const json task = must(client, "POST", "/v1/tasks", token,
                                   {{"title", "任务 " + std::to_string(i)},
                                    {"dueAt", "2026-03-10T04:00:00Z"},
                                    {"category", i % 3 == 0 ? "工作" : "生活"},
                                    {"completed", completed}},
                                   201);
            if (!completed)
                out << "\"" << task["id"].get<std::string>() << "\",";
        }
        out << "} },\n";
    }
    out << "}\n";
}

struct Probe {
    std::vector<double> ms;
    int failures = 0;
};

// GET /healthz on a new connection every 20 ms until `stop`.
Probe probe_health(std::uint16_t port, const std::atomic<bool>& stop) {
    Probe probe;
    while (!stop) {
        const auto start = Clock::now();
        tallyway::http::Client client("127.0.0.1", port);
        auto response = client.send({.method = "GET", .target = "/healthz", .headers = {}, .body = {}});
        probe.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!response || response->status != 200)
            ++probe.failures;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(20));
    }
    return probe;
}

// CPU seconds (user and system) that a process, or one of its threads, has used so far.
double cpu_seconds(const std::string& stat_path) {
    const std::string stat = bench::read_file(stat_path);
    const auto end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos)
        return 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(end_of_name + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14)
            ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct CpuUse {
    double process = 0, io_thread = 0;
};

// The service serves on its main thread, so that thread's figure is the I/O thread's.
CpuUse cpu_use(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    return {cpu_seconds(proc + "/stat"), cpu_seconds(proc + "/task/" + std::to_string(pid) + "/stat")};
}

std::map<std::string, long> parse_result(const std::string& output) {
    std::map<std::string, long> values;
    const auto at = output.find("RESULT ");
    if (at == std::string::npos)
        return values;
    std::istringstream fields(output.substr(at + 7, output.find('\n', at) - at - 7));
    for (std::string field; fields >> field;) {
        const auto eq = field.find('=');
        values[field.substr(0, eq)] = std::atol(field.c_str() + eq + 1);
    }
    return values;
}

void run_once(const Settings& settings, const fs::path& work, int connections, int rate) {
    fs::remove_all(work / "db");
    fs::create_directories(work / "db");
    Child service({settings.service, "--listen", "127.0.0.1:0", "--db", (work / "db/service.db").string(),
                   "--dev-email-code", "135790"},
                  (work / "service.log").string());
    const std::string first = service.read_line();
    const auto colon = first.rfind(':');
    if (!first.starts_with("listening on ") || colon == std::string::npos)
        fail("the service did not start: " + first);
    const auto port = static_cast<std::uint16_t>(std::atoi(first.c_str() + colon + 1));
    seed(port, settings, work / "accounts.lua");

    // Each connection waits connections/rate seconds between requests when a rate is set.
    const std::string pause = rate > 0 ? std::to_string(connections * 1000 / rate) : "0";
    std::atomic<bool> stop{false};
    const CpuUse cpu_before = cpu_use(service.pid);
    Probe probe;
    std::thread prober([&] { probe = probe_health(port, stop); });
    std::string output;
    {
        Child wrk({settings.wrk, "-t2", "-c" + std::to_string(connections),
                   "-d" + std::to_string(settings.duration_s) + "s", "--timeout", "2s", "-s", settings.script,
                   "http://127.0.0.1:" + std::to_string(port), "--", (work / "accounts.lua").string(),
                   pause});
        output = wrk.read_all();
    }
    const CpuUse cpu_after = cpu_use(service.pid);
    stop = true;
    prober.join();
    ::kill(service.pid, SIGTERM);

    const auto r = parse_result(output);
    if (r.empty())
        fail("wrk printed no result:\n" + output);
    const double seconds = static_cast<double>(r.at("duration_us")) / 1e6;
    const long errors = r.at("connect") + r.at("read") + r.at("write") + r.at("status") + r.at("timeout");
    const auto per_request_ms = [&](double seconds_used) {
        return r.at("requests") > 0 ? seconds_used * 1e3 / static_cast<double>(r.at("requests")) : 0.0;
    };
    const std::string label = std::to_string(connections) + " connections" +
                              (rate > 0 ? ", held to " + std::to_string(rate) + " req/s" : "");
    std::printf(
        "  %-32s %7.0f req/s  p50 %6.2f ms  p99 %7.2f ms  max %7.2f ms  errors %ld (timeouts %ld, "
        "status %ld)  /healthz max %.2f ms, failed %d of %zu  CPU/request %.3f ms (I/O thread %.3f ms)\n",
        label.c_str(), static_cast<double>(r.at("requests")) / seconds,
        static_cast<double>(r.at("p50_us")) / 1e3, static_cast<double>(r.at("p99_us")) / 1e3,
        static_cast<double>(r.at("max_us")) / 1e3, errors, r.at("timeout"), r.at("status"),
        probe.ms.empty() ? 0.0 : *std::max_element(probe.ms.begin(), probe.ms.end()), probe.failures,
        probe.ms.size(), per_request_ms(cpu_after.process - cpu_before.process),
        per_request_ms(cpu_after.io_thread - cpu_before.io_thread));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--service")
            settings.service = value;
        else if (flag == "--script")
            settings.script = value;
        else if (flag == "--wrk")
            settings.wrk = value;
        else if (flag == "--users")
            settings.users = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--tasks")
            settings.tasks = std::max(4, std::atoi(value.c_str()));
        else if (flag == "--duration")
            settings.duration_s = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--rate")
            settings.rate = std::max(1, std::atoi(value.c_str()));
    }
    if (settings.service.empty() || settings.script.empty()) {
        std::fprintf(stderr, "usage: load_bench --service BIN --script mix.lua [--wrk PATH] [--users N] "
                             "[--tasks N] [--duration S] [--rate R]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const fs::path work = fs::temp_directory_path() / ("load-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);

    double load[3] = {};
    std::printf("service under wrk: %d users x %d tasks, mix 40%% list / 20%% create / 20%% complete / 20%% "
                "completed page, %d s a run\n",
                settings.users, settings.tasks, settings.duration_s);
    for (const int connections : {8, 64, 256})
        run_once(settings, work, connections, 0);
    run_once(settings, work, 64, settings.rate);
    if (::getloadavg(load, 3) == 3)
        std::printf("  load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    fs::remove_all(work);
    return 0;
}
