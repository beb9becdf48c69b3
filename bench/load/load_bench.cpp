// Prints how the release service holds up under wrk: several signed-in users, each with a few hundred tasks,
// listing, creating, completing and reading the completed page at once (bench/load/mix.lua), at 8, 64 and
// 256 connections as fast as answers come, and at 64 connections held to a steady request rate. Each figure
// line gives throughput, p50/p99/max latency and errors; a probe opens a new connection for GET /healthz
// every 20 ms throughout and reports its slowest answer. The service's CPU time per answered request (all its
// threads, and its I/O thread alone) is printed too: on a shared machine it moves far less with the load than
// the wall-clock figures do. Every run starts a fresh service on a free port with a fresh database.
//
// With --postgres FOLDER (a server that scripts/postgres-test-server started there) the database is a fresh
// PostgreSQL database on that server instead, served by --processes service processes (2 unless given): the
// users are seeded through them in turn and one wrk per process runs at once with its share of the
// connections and of the rate; their throughputs add up, the worse p50/p99/max counts and their errors add
// up. Such a run also prints the PostgreSQL server's CPU time per request and the transactions it refused as
// serialization failures or deadlocks (from its log), which the service runs again. Usage:
//   load_bench --service BIN --script mix.lua [--wrk PATH] [--users N] [--tasks N] [--duration S] [--rate R]
//              [--postgres FOLDER] [--processes N]

#include "measure.h"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <tallyway/http/client.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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
    fs::path postgres; // the folder of a server from scripts/postgres-test-server; empty: SQLite
    int users = 8, tasks = 200, duration_s = 10, rate = 1000, processes = 0;
};

// The services and wrk runs started and not yet waited for, so that a failure, Ctrl-C or SIGTERM leaves none
// behind.
std::atomic<pid_t> g_children[16];

void stop_children() {
    for (auto& child : g_children) {
        if (const pid_t pid = child.load(); pid > 0)
            ::kill(pid, SIGTERM);
    }
}

// SIGINT and SIGTERM wait for a thread of their own (every other thread blocks them), which can stop the
// children and remove the work folder safely before the bench ends.
void stop_on_signals(const fs::path& work) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A background job of a script starts with SIGINT ignored.
    std::signal(SIGINT, SIG_DFL);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, work] {
        int received = 0;
        sigwait(&signals, &received);
        stop_children();
        std::error_code ignored;
        fs::remove_all(work, ignored);
        std::_Exit(128 + received);
    }).detach();
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "load_bench: %s\n", message.c_str());
    stop_children();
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
        // The child takes SIGINT and SIGTERM as usual, not blocked as this process's threads have them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        if (!log.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            fail("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        for (auto& slot : g_children) {
            pid_t empty = 0;
            if (slot.compare_exchange_strong(empty, pid))
                break;
        }
        ::close(pipe_fds[1]);
        out = ::fdopen(pipe_fds[0], "r");
    }
    Child(const Child&) = delete;
    ~Child() {
        if (out)
            std::fclose(out);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        for (auto& slot : g_children) {
            pid_t mine = pid;
            slot.compare_exchange_strong(mine, 0);
        }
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

// Registers the users and gives each its tasks (a quarter completed), each user through the next service
// process in turn; writes the accounts file mix.lua reads.
void seed(const std::vector<std::uint16_t>& ports, const Settings& settings, const fs::path& accounts) {
    std::ofstream out(accounts);
    out << "accounts = {\n";
    for (int u = 0; u < settings.users; ++u) {
        tallyway::http::Client client("127.0.0.1", ports[static_cast<std::size_t>(u) % ports.size()]);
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

// A PostgreSQL server from scripts/postgres-test-server, and the database each run starts afresh on it.
struct Postgres {
    std::string server_url, database_url;
    fs::path log;
    pid_t postmaster = 0;

    explicit Postgres(const fs::path& folder) {
        server_url = bench::read_file(folder / "url");
        while (!server_url.empty() && std::isspace(static_cast<unsigned char>(server_url.back())))
            server_url.pop_back();
        const fs::path cluster = [&] {
            std::string text = bench::read_file(folder / "cluster");
            return fs::path(text.substr(0, text.find('\n')));
        }();
        const auto slash = server_url.find("/postgres?");
        postmaster = std::atoi(bench::read_file(cluster / "data/postmaster.pid").c_str());
        if (server_url.empty() || cluster.empty() || slash == std::string::npos || postmaster <= 0)
            fail("no PostgreSQL server running in " + folder.string() +
                 " (scripts/postgres-test-server start FOLDER --durable starts one)");
        database_url =
            std::string(server_url).replace(slash + 1, std::string("postgres").size(), "load_bench");
        log = cluster / "server.log";
    }

    // Runs statements on the server's maintenance database, each on its own, and returns the first column of
    // the first row of the last.
    std::string run(std::initializer_list<std::string> statements) const {
        PGconn* conn = PQconnectdb(server_url.c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            const std::string error = PQerrorMessage(conn);
            PQfinish(conn);
            fail("cannot reach PostgreSQL: " + error);
        }
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr); // "does not exist, skipping"
        std::string value;
        for (const auto& sql : statements) {
            PGresult* result = PQexec(conn, sql.c_str());
            const auto status = PQresultStatus(result);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                const std::string error = PQresultErrorMessage(result);
                PQclear(result);
                PQfinish(conn);
                fail(sql + ": " + error);
            }
            value = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
            PQclear(result);
        }
        PQfinish(conn);
        return value;
    }

    void fresh_database() const {
        run({"DROP DATABASE IF EXISTS load_bench WITH (FORCE)", "CREATE DATABASE load_bench"});
    }

    std::string describe() const {
        std::string text = "PostgreSQL " + run({"SHOW server_version"});
        for (const char* setting : {"fsync", "synchronous_commit", "full_page_writes", "shared_buffers"})
            text += std::string(", ") + setting + " " + run({std::string("SHOW ") + setting});
        return text;
    }

    // CPU seconds of the server's processes now running: the postmaster, the backends serving the
    // services' connections, the WAL writer, the checkpointer.
    double cpu() const {
        double seconds = cpu_seconds("/proc/" + std::to_string(postmaster) + "/stat");
        DIR* proc = ::opendir("/proc");
        if (!proc)
            return seconds;
        while (const dirent* entry = ::readdir(proc)) {
            const std::string name = entry->d_name;
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
                continue;
            const std::string stat = bench::read_file("/proc/" + name + "/stat");
            const auto end_of_name = stat.rfind(')');
            // After the name: state, then the parent's id.
            if (end_of_name != std::string::npos &&
                std::atoi(stat.c_str() + std::min(stat.size(), end_of_name + 4)) == postmaster)
                seconds += cpu_seconds("/proc/" + name + "/stat");
        }
        ::closedir(proc);
        return seconds;
    }

    // Transactions the server has refused so far for losing a race (the service runs each again).
    long collisions() const {
        std::istringstream lines(bench::read_file(log));
        long count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("ERROR:") != std::string::npos &&
                (line.find("could not serialize access") != std::string::npos ||
                 line.find("deadlock detected") != std::string::npos))
                ++count;
        }
        return count;
    }
};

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

void run_once(const Settings& settings, const Postgres* postgres, const fs::path& work, int connections,
              int rate) {
    std::string db = (work / "db/service.db").string();
    if (postgres) {
        postgres->fresh_database();
        db = postgres->database_url;
    } else {
        fs::remove_all(work / "db");
        fs::create_directories(work / "db");
    }
    // All processes start at once on the new database, as a deployment's do.
    std::vector<std::unique_ptr<Child>> services;
    for (int i = 0; i < settings.processes; ++i)
        services.push_back(
            std::make_unique<Child>(std::vector<std::string>{settings.service, "--listen", "127.0.0.1:0",
                                                             "--db", db, "--dev-email-code", "135790"},
                                    (work / ("service-" + std::to_string(i + 1) + ".log")).string()));
    std::vector<std::uint16_t> ports;
    for (const auto& service : services) {
        const std::string first = service->read_line();
        const auto colon = first.rfind(':');
        if (!first.starts_with("listening on ") || colon == std::string::npos)
            fail("the service did not start: " + first + " (see " + work.string() + "/service-*.log)");
        ports.push_back(static_cast<std::uint16_t>(std::atoi(first.c_str() + colon + 1)));
    }
    seed(ports, settings, work / "accounts.lua");

    // Each connection waits connections/rate seconds between requests when a rate is set; a process's wrk
    // gets its share of both, so the wait is the same.
    const std::string pause = rate > 0 ? std::to_string(connections * 1000 / rate) : "0";
    std::atomic<bool> stop{false};
    const auto service_cpu = [&] {
        CpuUse sum;
        for (const auto& service : services) {
            const CpuUse use = cpu_use(service->pid);
            sum.process += use.process;
            sum.io_thread += use.io_thread;
        }
        return sum;
    };
    const CpuUse cpu_before = service_cpu();
    const double server_cpu_before = postgres ? postgres->cpu() : 0;
    const long collisions_before = postgres ? postgres->collisions() : 0;
    std::vector<Probe> probes(ports.size());
    std::vector<std::thread> probers;
    for (std::size_t i = 0; i < ports.size(); ++i)
        probers.emplace_back([&, i] { probes[i] = probe_health(ports[i], stop); });
    std::vector<std::string> outputs;
    {
        std::vector<std::unique_ptr<Child>> wrks;
        const int processes = static_cast<int>(ports.size());
        for (int i = 0; i < processes; ++i) {
            const int share = connections / processes + (i < connections % processes ? 1 : 0);
            wrks.push_back(std::make_unique<Child>(std::vector<std::string>{
                settings.wrk, "-t" + std::to_string(std::min(2, share)), "-c" + std::to_string(share),
                "-d" + std::to_string(settings.duration_s) + "s", "--timeout", "2s", "-s", settings.script,
                "http://127.0.0.1:" + std::to_string(ports[static_cast<std::size_t>(i)]), "--",
                (work / "accounts.lua").string(), pause}));
        }
        for (const auto& wrk : wrks)
            outputs.push_back(wrk->read_all());
    }
    const CpuUse cpu_after = service_cpu();
    const double server_cpu_after = postgres ? postgres->cpu() : 0;
    const long collisions = postgres ? postgres->collisions() - collisions_before : 0;
    stop = true;
    for (auto& prober : probers)
        prober.join();
    for (const auto& service : services)
        ::kill(service->pid, SIGTERM);
    services.clear();

    // Throughputs add up; the slower process's latencies stand for the whole; errors add up.
    double per_second = 0;
    long requests = 0, errors = 0, timeouts = 0, statuses = 0, p50_us = 0, p99_us = 0, max_us = 0;
    for (const auto& output : outputs) {
        const auto r = parse_result(output);
        if (r.empty())
            fail("wrk printed no result:\n" + output);
        per_second +=
            static_cast<double>(r.at("requests")) / (static_cast<double>(r.at("duration_us")) / 1e6);
        requests += r.at("requests");
        errors += r.at("connect") + r.at("read") + r.at("write") + r.at("status") + r.at("timeout");
        timeouts += r.at("timeout");
        statuses += r.at("status");
        p50_us = std::max(p50_us, r.at("p50_us"));
        p99_us = std::max(p99_us, r.at("p99_us"));
        max_us = std::max(max_us, r.at("max_us"));
    }
    double health_max_ms = 0;
    int health_failures = 0;
    std::size_t health_probes = 0;
    for (const auto& probe : probes) {
        for (const double ms : probe.ms)
            health_max_ms = std::max(health_max_ms, ms);
        health_failures += probe.failures;
        health_probes += probe.ms.size();
    }
    const auto per_request_ms = [&](double seconds_used) {
        return requests > 0 ? seconds_used * 1e3 / static_cast<double>(requests) : 0.0;
    };
    const std::string label = std::to_string(connections) + " connections" +
                              (rate > 0 ? ", held to " + std::to_string(rate) + " req/s" : "");
    std::printf(
        "  %-32s %7.0f req/s  p50 %6.2f ms  p99 %7.2f ms  max %7.2f ms  errors %ld (timeouts %ld, "
        "status %ld)  /healthz max %.2f ms, failed %d of %zu  CPU/request %.3f ms (I/O thread %.3f ms)",
        label.c_str(), per_second, static_cast<double>(p50_us) / 1e3, static_cast<double>(p99_us) / 1e3,
        static_cast<double>(max_us) / 1e3, errors, timeouts, statuses, health_max_ms, health_failures,
        health_probes, per_request_ms(cpu_after.process - cpu_before.process),
        per_request_ms(cpu_after.io_thread - cpu_before.io_thread));
    if (postgres)
        std::printf("  PostgreSQL CPU/request %.3f ms, %ld transactions run again",
                    per_request_ms(server_cpu_after - server_cpu_before), collisions);
    std::printf("\n");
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
        else if (flag == "--postgres")
            settings.postgres = value;
        else if (flag == "--processes")
            settings.processes = std::clamp(std::atoi(value.c_str()), 1, 8);
    }
    if (settings.service.empty() || settings.script.empty()) {
        std::fprintf(stderr, "usage: load_bench --service BIN --script mix.lua [--wrk PATH] [--users N] "
                             "[--tasks N] [--duration S] [--rate R] [--postgres FOLDER] [--processes N]\n");
        return 2;
    }
    if (settings.processes == 0)
        settings.processes = settings.postgres.empty() ? 1 : 2;
    std::signal(SIGPIPE, SIG_IGN);
    std::optional<Postgres> postgres;
    if (!settings.postgres.empty())
        postgres.emplace(settings.postgres);
    const fs::path work = fs::temp_directory_path() / ("load-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    stop_on_signals(work);

    double load[3] = {};
    std::printf("service under wrk: %d users x %d tasks, mix 40%% list / 20%% create / 20%% complete / 20%% "
                "completed page, %d s a run\n",
                settings.users, settings.tasks, settings.duration_s);
    const std::string processes = settings.processes == 1
                                      ? "1 service process"
                                      : std::to_string(settings.processes) +
                                            " service processes on one database, one wrk each with its share "
                                            "of the connections";
    std::printf("  backend: %s; %s\n", postgres ? postgres->describe().c_str() : "SQLite (a file)",
                processes.c_str());
    for (const int connections : {8, 64, 256})
        run_once(settings, postgres ? &*postgres : nullptr, work, connections, 0);
    run_once(settings, postgres ? &*postgres : nullptr, work, 64, settings.rate);
    if (postgres)
        postgres->run({"DROP DATABASE IF EXISTS load_bench WITH (FORCE)"});
    if (::getloadavg(load, 3) == 3)
        std::printf("  load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    fs::remove_all(work);
    return 0;
}
