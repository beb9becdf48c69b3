// Prints how long the local service takes to answer the calls a busy account makes most: the task list, a
// created task, completing an occurrence of a repeating series, walking every completed page, and a sign-in
// (dominated by the password hash, on purpose); then a health check while 300 idle and 300 half-sent
// connections are open, and 50 keep-alive clients creating tasks at once. The service runs in this process on
// a free loopback port with a fresh database; each timed call is the median over the rounds after one warm-up
// round. Usage:
//   service_bench [--tasks N] [--rounds N]

#include "app/service.hpp"

#include <nlohmann/json.hpp>
#include <tallyway/http/client.h>
#include <tallyway/http/test_sockets.h>

#include <algorithm>
#include <atomic>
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

// Runs `work` once unrecorded, then `rounds` times, and returns the sample at index size/2 after
// sorting: with 15 rounds that is the 8th fastest (index 7), and with an even count the upper of
// the two middles. `rounds` must be at least 1, or the empty vector is indexed; main keeps it so.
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

// Any transport error or unexpected status ends the whole bench with exit code 1, so each timed
// call counts only answers of the expected status. An empty body gives a null json rather than a
// parse error.
json must(const std::expected<tallyway::http::Response, std::string>& result, int status) {
    if (!result || result->status != status) {
        std::fprintf(stderr, "unexpected answer: %s\n",
                     result ? result->body.c_str() : result.error().c_str());
        std::exit(1);
    }
    return result->body.empty() ? json() : json::parse(result->body);
}

// A JSON call over `client`'s kept-alive connection.
std::expected<tallyway::http::Response, std::string> call(tallyway::http::Client& client,
                                                          const std::string& method, const std::string& path,
                                                          const std::string& token,
                                                          const std::string& body = {}) {
    // The body goes out as given for every method; only non-GET requests also get the JSON content
    // type.
    tallyway::http::Request request{.method = method, .target = path, .headers = {}, .body = body};
    if (!token.empty())
        request.headers.emplace_back("Authorization", "Bearer " + token);
    if (method != "GET")
        request.headers.emplace_back("Content-Type", "application/json");
    return client.send(request);
}

} // namespace

int main(int argc, char** argv) {
    int task_count = 2000;
    int rounds = 15;
    // Flags are read in pairs, so a last flag with no value is ignored and an unknown flag skips
    // its value too.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--tasks")
            task_count = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tallyway-service-bench-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    service::app::Options options;
    // Port 0 lets the system pick a free port; bind() reports which one was taken.
    options.port = 0;
    options.db_path = dir / "service.db";
    // Registration below sends this same code, so the service must be set to accept it.
    options.dev_email_code = "135790";
    auto opened = service::app::Service::open(options);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        return 1;
    }
    auto& svc = **opened;
    // Binding before the server thread starts means the port is known and already listening when
    // the first client connects.
    int port = *svc.bind();
    std::thread server([&] { svc.run(); });

    tallyway::http::Client client("127.0.0.1", static_cast<std::uint16_t>(port));
    must(call(client, "POST", "/v1/auth/email/send-code", "",
              json{{"email", "bench@example.com"}, {"purpose", "register"}}.dump()),
         200);
    json tokens = must(
        call(client, "POST", "/v1/auth/register", "",
             json{{"email", "bench@example.com"}, {"password", "bench-password"}, {"code", "135790"}}.dump()),
        200);
    const std::string auth = tokens["accessToken"];

    // Every fourth task (i % 4 == 0) is created completed: 500 of the default 2000, which the
    // completed-page walk later reads.
    auto seed_start = Clock::now();
    for (int i = 0; i < task_count; ++i) {
        json body{{"title", "任务 " + std::to_string(i)},
                  {"dueAt", "2026-03-10T04:00:00Z"},
                  {"category", i % 3 == 0 ? "工作" : "生活"},
                  {"completed", i % 4 == 0}};
        must(call(client, "POST", "/v1/tasks", auth, body.dump()), 201);
    }
    double seed_ms = std::chrono::duration<double, std::milli>(Clock::now() - seed_start).count();

    double list_ms = median_ms(rounds, [&] { must(call(client, "GET", "/v1/tasks", auth), 200); });
    // The counter keeps titles distinct across the warm-up and all rounds; each run adds rounds +
    // 1 tasks, after the list timing is taken.
    int created = 0;
    double create_ms = median_ms(rounds, [&] {
        must(call(client, "POST", "/v1/tasks", auth,
                  json{{"title", "new " + std::to_string(created++)}}.dump()),
             201);
    });
    // A daily series: completing an occurrence answers with the next one, whose id the next round
    // completes, so no round completes an occurrence that is already done.
    json series = must(call(client, "POST", "/v1/tasks", auth,
                            json{{"title", "daily"},
                                 {"dueAt", "2026-03-10T01:00:00Z"},
                                 {"recurrence", {{"frequency", "daily"}}}}
                                .dump()),
                       201);
    std::string next_id = series["id"];
    double complete_ms = median_ms(rounds, [&] {
        json done = must(call(client, "POST", "/v1/tasks/" + next_id + "/complete", auth), 200);
        next_id = done["nextTask"]["id"];
    });
    // Reset inside each round, so afterwards it holds the page count of the last walk, used for
    // the per-page figure. The walk goes on while nextCursor is a string; null or absent ends it.
    int pages = 0;
    double walk_ms = median_ms(rounds, [&] {
        pages = 0;
        std::string cursor;
        do {
            std::string path =
                "/v1/tasks/completed?limit=20&dateField=completed&datePreset=all&tzOffsetMinutes=480" +
                (cursor.empty() ? "" : "&cursor=" + cursor);
            json page = must(call(client, "GET", path, auth), 200);
            ++pages;
            cursor = page["nextCursor"].is_string() ? page["nextCursor"].get<std::string>() : "";
        } while (!cursor.empty());
    });
    // At most 5 rounds plus the warm-up, since each login pays for the password hash.
    double login_ms = median_ms(std::min(rounds, 5), [&] {
        must(call(client, "POST", "/v1/auth/login", "",
                  json{{"email", "bench@example.com"}, {"password", "bench-password"}}.dump()),
             200);
    });

    double crowded_ms = 0;
    {
        // Each pass opens one idle connection and one that stops partway through its headers: 600
        // in all, held open until this block ends while the health checks run.
        std::vector<tallyway::http::testing::Socket> slow;
        for (int i = 0; i < 300; ++i) {
            slow.emplace_back(static_cast<std::uint16_t>(port));
            slow.emplace_back(static_cast<std::uint16_t>(port));
            slow.back().send_all("POST /v1/tasks HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
        }
        // A new client each round, so the timing includes getting a connection accepted among the
        // 600 pending ones.
        crowded_ms = median_ms(rounds, [&] {
            tallyway::http::Client fresh("127.0.0.1", static_cast<std::uint16_t>(port));
            must(call(fresh, "GET", "/healthz", ""), 200);
        });
    }

    // 50 clients × 20 requests = 1000 tasks; the printed rate is 1000 divided by the wall-clock
    // seconds all threads take.
    constexpr int parallel_clients = 50;
    constexpr int parallel_each = 20;
    auto parallel_start = Clock::now();
    {
        std::vector<std::thread> threads;
        for (int c = 0; c < parallel_clients; ++c) {
            // c is copied into each thread so every client's titles stay distinct; each thread
            // keeps its own connection for all its requests.
            threads.emplace_back([&, c] {
                tallyway::http::Client own("127.0.0.1", static_cast<std::uint16_t>(port));
                for (int i = 0; i < parallel_each; ++i)
                    must(call(own, "POST", "/v1/tasks", auth,
                              json{{"title", "parallel " + std::to_string(c) + "-" + std::to_string(i)}}
                                  .dump()),
                         201);
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    double parallel_s = std::chrono::duration<double>(Clock::now() - parallel_start).count();

    std::printf("local service, %d tasks (a quarter completed), median of %d rounds\n", task_count, rounds);
    std::printf("  seeding through POST /v1/tasks    %8.1f ms total, %.2f ms each\n", seed_ms,
                seed_ms / task_count);
    std::printf("  GET /v1/tasks (whole list)         %8.2f ms\n", list_ms);
    std::printf("  POST /v1/tasks                     %8.2f ms\n", create_ms);
    std::printf("  complete a daily occurrence        %8.2f ms\n", complete_ms);
    // 500 seeded completed tasks alone fill 25 pages of 20, so the per-page figure divides the
    // last walk's time by its page count.
    std::printf("  walk all %3d completed pages        %8.2f ms (%.2f ms a page)\n", pages, walk_ms,
                walk_ms / pages);
    std::printf("  POST /v1/auth/login (argon2id)     %8.2f ms\n", login_ms);

    std::printf("  GET /healthz, 600 slow connections %8.2f ms (300 idle, 300 half-sent, new connection)\n",
                crowded_ms);
    std::printf("  %d keep-alive clients creating     %8.1f tasks/s (%d tasks)\n", parallel_clients,
                parallel_clients * parallel_each / parallel_s, parallel_clients * parallel_each);

    // stop() lets run() return so the server thread can be joined; the folder is removed only
    // after that, once the service no longer uses the database.
    svc.stop();
    server.join();
    std::filesystem::remove_all(dir);
    return 0;
}
