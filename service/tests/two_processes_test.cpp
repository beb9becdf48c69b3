// Two service processes on one database, with parallel clients racing against both: every answer is the one
// a single process would have given, and nothing a race touches is lost or doubled.
#include "support/service_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <thread>

namespace service::testing {
namespace {

using nlohmann::json;

// Eight clients alternate between the two processes by i % 2, so each race sends four requests to
// each process, and every expected status list below is built to this length.
constexpr int k_clients = 8;
constexpr const char* k_public_origin = "https://todo.example.test";

// Members are declared in this order so that the directory and database exist before SetUp starts
// the processes. They are destroyed in reverse order, so both processes go before the database and
// directory they use.
class TwoProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        // The sign-in limits here are what WrongPasswordsAtBothMeetOneBackOff counts against:
        // three free failures per account and six failures a minute in all. The public origin is
        // the prefix that AddressesHandedOutAreTheSameFromBoth expects.
        const std::vector<std::string> flags = {"--db",
                                                m_database.argument(),
                                                "--dev-email-code",
                                                k_test_code,
                                                "--sign-in-free-failures",
                                                "3",
                                                "--sign-in-failures-per-minute",
                                                "6",
                                                "--public-origin",
                                                k_public_origin};
        // One after the other: the first brings the schema up to date.
        m_first = std::make_unique<ServiceProcess>(flags, m_dir.path() / "first.log");
        m_second = std::make_unique<ServiceProcess>(flags, m_dir.path() / "second.log");
    }

    // Even indices pick the first process and odd ones the second, so process(round) alternates
    // from round to round and process(0) and process(1) cover both.
    ServiceClient& process(int index) { return index % 2 == 0 ? *m_first : *m_second; }

    // Sends k_clients requests at once, client i to process i % 2, and answers them by client.
    std::vector<Response> race(const std::function<Response(ServiceClient&, int)>& call) {
        // Each thread writes only its own slot, indexed by client number, so the vector needs no
        // lock.
        std::vector<Response> answers(k_clients);
        // Every thread blocks here until all k_clients have arrived, so the requests leave as
        // close together as the threads allow.
        std::latch ready(k_clients);
        std::vector<std::thread> clients;
        for (int i = 0; i < k_clients; ++i) {
            // i is captured by value because the loop variable changes. Everything else is
            // captured by reference, which holds because every thread is joined before race
            // returns.
            clients.emplace_back([&, i] {
                ready.arrive_and_wait();
                answers[i] = call(process(i), i);
            });
        }
        for (auto& client : clients)
            client.join();
        return answers;
    }

    TempDir m_dir;
    TestDatabase m_database{m_dir.path()};
    std::unique_ptr<ServiceProcess> m_first;
    std::unique_ptr<ServiceProcess> m_second;
};

// Sorting drops which client got which status, so a comparison checks only how many of each status
// came back.
std::vector<int> sorted_statuses(const std::vector<Response>& answers) {
    std::vector<int> statuses;
    for (const auto& answer : answers)
        statuses.push_back(answer.status);
    std::sort(statuses.begin(), statuses.end());
    return statuses;
}

// One status first, the rest another.
std::vector<int> one_then(int first, int rest) {
    // For example, one_then(200, 401) yields one 200 and seven 401s, sorted as {200, 401, ...,
    // 401}, which can be compared directly with sorted_statuses.
    std::vector<int> statuses(k_clients, rest);
    statuses.front() = first;
    std::sort(statuses.begin(), statuses.end());
    return statuses;
}

// Precondition: some answer carries the status. Callers assert the sorted statuses first, so the
// find_if result is never end.
const Response& the_one_with(const std::vector<Response>& answers, int status) {
    return *std::find_if(answers.begin(), answers.end(),
                         [&](const Response& r) { return r.status == status; });
}

TEST_F(TwoProcesses, OneRefreshTokenAtBothRotatesOnceAndTheReplayEndsTheSession) {
    Account account = register_account(process(0), "twice@example.com");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto signed_in = process(round).send("POST", "/v1/auth/login",
                                             json{{"email", account.email}, {"password", account.password}});
        ASSERT_EQ(signed_in.status, 200) << signed_in.body;
        std::string token = signed_in.json["refreshToken"];
        auto answers = race([&](ServiceClient& service, int) {
            return service.send("POST", "/v1/auth/refresh", json{{"refreshToken", token}});
        });
        // ASSERT ends the round on a mismatch, which also guarantees that the_one_with finds the
        // single 200.
        ASSERT_EQ(sorted_statuses(answers), one_then(200, 401));
        // The other presentations were replays: the session ended, the winner's new tokens with it.
        const Response& winner = the_one_with(answers, 200);
        // Both processes must reject the winner's new access and refresh tokens, so the ended
        // session is seen from the shared database, not only by the process that handled the
        // replay.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(process(i).get("/v1/auth/me", winner.json["accessToken"]).status, 401);
            EXPECT_EQ(
                process(i)
                    .send("POST", "/v1/auth/refresh", json{{"refreshToken", winner.json["refreshToken"]}})
                    .status,
                401);
        }
    }
    // Sessions of the account that no token was replayed for go on.
    EXPECT_EQ(process(1).get("/v1/auth/me", account.access_token).status, 200);
}

TEST_F(TwoProcesses, FocusSessionStartedAtBothRunsOnce) {
    Account account = register_account(process(0), "focus@example.com");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto answers = race([&](ServiceClient& service, int) {
            return service.send("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 1500}},
                                account.access_token);
        });
        // One 201 and seven 409s: the account gets a single running session no matter which
        // process took each request.
        ASSERT_EQ(sorted_statuses(answers), one_then(201, 409));
        std::string started = the_one_with(answers, 201).json["id"];
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(process(i).get("/v1/pomodoro/sessions/running", account.access_token).json["id"],
                      started);
        // Abandoning the session frees the account for the next round. Without it, the next race
        // would see no 201.
        ASSERT_EQ(process(round)
                      .send("PATCH", "/v1/pomodoro/sessions/" + started,
                            json{{"status", "abandoned"}, {"actualDurationSec", 0}}, account.access_token)
                      .status,
                  200);
    }
}

TEST_F(TwoProcesses, CategoryReordersAtBothLeaveOneOfTheSentOrders) {
    Account account = register_account(process(0), "order@example.com");
    std::vector<std::string> ids;
    // Six categories are created alternately at the two processes.
    for (int i = 0; i < 6; ++i) {
        auto created = process(i).send("POST", "/v1/categories", json{{"name", "c" + std::to_string(i)}},
                                       account.access_token);
        ASSERT_EQ(created.status, 201) << created.body;
        ids.push_back(created.json["id"]);
    }
    // Each client sends its own order: the list rotated by its number, every other one reversed.
    std::vector<std::vector<std::string>> orders;
    for (int i = 0; i < k_clients; ++i) {
        std::vector<std::string> order = ids;
        // The rotation is by i % 6, so client 6 repeats client 0's order and client 7 repeats
        // client 1's. For example, client 1 rotates to c1..c5,c0 and reverses to
        // c0,c5,c4,c3,c2,c1.
        std::rotate(order.begin(), order.begin() + i % order.size(), order.end());
        if (i % 2 == 1)
            std::reverse(order.begin(), order.end());
        orders.push_back(order);
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto answers = race([&](ServiceClient& service, int i) {
            return service.send("PUT", "/v1/categories/reorder", json{{"ids", orders[i]}},
                                account.access_token);
        });
        // EXPECT rather than ASSERT, so the order checks still run when a status differs.
        EXPECT_EQ(sorted_statuses(answers), std::vector<int>(k_clients, 200));
        std::vector<std::string> listed[2];
        for (int i = 0; i < 2; ++i) {
            for (const auto& category : process(i).get("/v1/categories", account.access_token).json)
                listed[i].push_back(category["id"]);
        }
        EXPECT_EQ(listed[0], listed[1]);
        // The stored order must be exactly one of the sent orders, not an interleaving of two
        // writes.
        EXPECT_NE(std::find(orders.begin(), orders.end(), listed[0]), orders.end())
            << "the order is none of those sent: " << json(listed[0]).dump();
    }
}

TEST_F(TwoProcesses, AddressesHandedOutAreTheSameFromBoth) {
    Account account = register_account(process(0), "avatar@example.com");
    for (int i = 0; i < 2; ++i) {
        auto ticket =
            process(i).send("POST", "/v1/auth/avatar/upload-url", std::nullopt, account.access_token);
        ASSERT_EQ(ticket.status, 200) << ticket.body;
        // Both processes must hand out upload URLs under the configured --public-origin.
        EXPECT_TRUE(ticket.json["uploadUrl"].get<std::string>().starts_with(std::string(k_public_origin) +
                                                                            "/v1/avatars/uploads/"))
            << ticket.body;
    }
}

TEST_F(TwoProcesses, WrongPasswordsAtBothMeetOneBackOff) {
    Account account = register_account(process(0), "guessed@example.com");
    Account other = register_account(process(1), "other@example.com");
    auto sign_in = [](ServiceClient& service, const std::string& email, const std::string& password) {
        return service.send("POST", "/v1/auth/login", json{{"email", email}, {"password", password}});
    };

    // Three failures are free, counted from the moment each attempt starts, whichever process it reaches.
    auto guesses = race([&](ServiceClient& service, int i) {
        return sign_in(service, account.email, "guess " + std::to_string(i));
    });
    // Three 401s for the free failures, then five 429s: {401, 401, 401, 429, 429, 429, 429, 429}.
    std::vector<int> expected(3, 401);
    expected.resize(k_clients, 429);
    EXPECT_EQ(sorted_statuses(guesses), expected);
    for (int i = 0; i < 2; ++i) {
        // Once the back-off has begun, even the correct password is refused, at either process.
        auto refused = sign_in(process(i), account.email, account.password);
        EXPECT_EQ(refused.status, 429);
        // The per-account refusal is recognised by its message prefix, unlike the fixed global
        // message checked below.
        EXPECT_TRUE(refused.error().starts_with("密码错误次数过多")) << refused.error();
    }

    // Three more wrong passwords elsewhere fill the six a minute allowed over all accounts.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sign_in(process(i), "nobody" + std::to_string(i) + "@example.com", "x").status, 401);
    // The other account's correct password is refused at both processes. The limit that applies is
    // the one over all accounts, shown by its different message.
    for (int i = 0; i < 2; ++i) {
        auto refused = sign_in(process(i), other.email, other.password);
        EXPECT_EQ(refused.status, 429);
        EXPECT_EQ(refused.error(), "登录尝试过于频繁，请稍后再试");
    }
    // A process started now knows it too.
    EXPECT_EQ(m_first->stop(), 0);
    m_first.reset();
    // The restarted process gets only the per-minute limit, so its refusal has to come from
    // failures already recorded in the database.
    ServiceProcess restarted({"--db", m_database.argument(), "--sign-in-failures-per-minute", "6"},
                             m_dir.path() / "restarted.log");
    EXPECT_EQ(sign_in(restarted, other.email, other.password).status, 429);
}

// Two processes started at the same moment on a database nobody has opened yet: each takes its turn bringing
// the schema up to date and the e-mail code key into being, and both come up. A few rounds, since the two
// starts overlap differently each time.
TEST(TwoProcessesStarting, BothComeUpOnANewDatabase) {
    // Each round makes a fresh directory and database, so both starts meet an unopened database
    // every time.
    for (int round = 0; round < 4; ++round) {
        TempDir dir;
        TestDatabase database(dir.path());
        // A count of two releases both ServiceProcess constructors together.
        std::latch ready(2);
        std::vector<std::string> failures(2);
        std::vector<std::thread> starts;
        for (int i = 0; i < 2; ++i) {
            starts.emplace_back([&, i] {
                ready.arrive_and_wait();
                // The exception is caught inside the thread because one escaping a std::thread
                // function calls std::terminate. Its message is recorded by index instead.
                try {
                    ServiceProcess service({"--db", database.argument(), "--dev-email-code", k_test_code},
                                           dir.path() / ("service" + std::to_string(i) + ".log"));
                    // Registering an account shows each process serves requests, not merely that
                    // it launched.
                    register_account(service, "start" + std::to_string(i) + "@example.com");
                } catch (const std::exception& error) {
                    failures[i] = error.what();
                }
            });
        }
        for (auto& start : starts)
            start.join();
        // Two empty strings match only if neither thread recorded a failure. The round number
        // identifies which overlap failed.
        EXPECT_EQ(failures, std::vector<std::string>(2)) << "round " << round;
    }
}

} // namespace
} // namespace service::testing
