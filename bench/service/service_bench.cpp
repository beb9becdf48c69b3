// Prints how long the local service takes to answer the calls a busy account makes most: the task list, a
// created task, completing an occurrence of a repeating series, walking every completed page, and a sign-in
// (dominated by the password hash, on purpose). The service runs in this process on a free loopback port with
// a fresh database; each figure is the median over the rounds after one warm-up round. Usage:
//   service_bench [--tasks N] [--rounds N]

#include "app/service.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double median_ms(int rounds, const std::function<void()>& work) {
    work(); // warm-up
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        work();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

json must(const httplib::Result& result, int status) {
    if (!result || result->status != status) {
        std::fprintf(stderr, "unexpected answer: %s\n", result ? result->body.c_str() : "no connection");
        std::exit(1);
    }
    return result->body.empty() ? json() : json::parse(result->body);
}

} // namespace

int main(int argc, char** argv) {
    int task_count = 2000;
    int rounds = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--tasks")
            task_count = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    char pattern[] = "/tmp/tallyway-service-bench-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    service::app::Options options;
    options.port = 0;
    options.db_path = dir / "service.db";
    options.dev_email_code = "135790";
    auto opened = service::app::Service::open(options);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        return 1;
    }
    auto& svc = **opened;
    int port = *svc.bind();
    std::thread server([&] { svc.run(); });

    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const char* type = "application/json";
    must(client.Post("/v1/auth/email/send-code",
                     json{{"email", "bench@example.com"}, {"purpose", "register"}}.dump(), type),
         200);
    json tokens = must(
        client.Post(
            "/v1/auth/register",
            json{{"email", "bench@example.com"}, {"password", "bench-password"}, {"code", "135790"}}.dump(),
            type),
        200);
    httplib::Headers auth = {{"Authorization", "Bearer " + tokens["accessToken"].get<std::string>()}};

    auto seed_start = Clock::now();
    for (int i = 0; i < task_count; ++i) {
        json body{{"title", "任务 " + std::to_string(i)},
                  {"dueAt", "2026-03-10T04:00:00Z"},
                  {"category", i % 3 == 0 ? "工作" : "生活"},
                  {"completed", i % 4 == 0}};
        must(client.Post("/v1/tasks", auth, body.dump(), type), 201);
    }
    double seed_ms = std::chrono::duration<double, std::milli>(Clock::now() - seed_start).count();

    double list_ms = median_ms(rounds, [&] { must(client.Get("/v1/tasks", auth), 200); });
    int created = 0;
    double create_ms = median_ms(rounds, [&] {
        must(client.Post("/v1/tasks", auth, json{{"title", "new " + std::to_string(created++)}}.dump(), type),
             201);
    });
    json series = must(client.Post("/v1/tasks", auth,
                                   json{{"title", "daily"},
                                        {"dueAt", "2026-03-10T01:00:00Z"},
                                        {"recurrence", {{"frequency", "daily"}}}}
                                       .dump(),
                                   type),
                       201);
    std::string next_id = series["id"];
    double complete_ms = median_ms(rounds, [&] {
        json done = must(client.Post("/v1/tasks/" + next_id + "/complete", auth, "", type), 200);
        next_id = done["nextTask"]["id"];
    });
    int pages = 0;
    double walk_ms = median_ms(rounds, [&] {
        pages = 0;
        std::string cursor;
        do {
            std::string path =
                "/v1/tasks/completed?limit=20&dateField=completed&datePreset=all&tzOffsetMinutes=480" +
                (cursor.empty() ? "" : "&cursor=" + cursor);
            json page = must(client.Get(path, auth), 200);
            ++pages;
            cursor = page["nextCursor"].is_string() ? page["nextCursor"].get<std::string>() : "";
        } while (!cursor.empty());
    });
    double login_ms = median_ms(std::min(rounds, 5), [&] {
        must(client.Post("/v1/auth/login",
                         json{{"email", "bench@example.com"}, {"password", "bench-password"}}.dump(), type),
             200);
    });

    std::printf("local service, %d tasks (a quarter completed), median of %d rounds\n", task_count, rounds);
    std::printf("  seeding through POST /v1/tasks    %8.1f ms total, %.2f ms each\n", seed_ms,
                seed_ms / task_count);
    std::printf("  GET /v1/tasks (whole list)         %8.2f ms\n", list_ms);
    std::printf("  POST /v1/tasks                     %8.2f ms\n", create_ms);
    std::printf("  complete a daily occurrence        %8.2f ms\n", complete_ms);
    std::printf("  walk all %3d completed pages        %8.2f ms (%.2f ms a page)\n", pages, walk_ms,
                walk_ms / pages);
    std::printf("  POST /v1/auth/login (argon2id)     %8.2f ms\n", login_ms);

    svc.stop();
    server.join();
    std::filesystem::remove_all(dir);
    return 0;
}
