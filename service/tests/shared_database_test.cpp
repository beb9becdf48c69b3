/*
 * Sends eight simultaneous requests to two in-process services that share one database,
 * alternating between them by thread index, and checks that the shared database decides each race.
 * at_once starts every thread before joining any, so the calls overlap. Each thread writes only
 * its own slot of the status vector, so no lock is needed.
 */
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace service::testing {
namespace {

using nlohmann::json;

// Runs `call(i)` on `count` threads at once and answers the statuses.
template <class F> std::vector<int> at_once(int count, F call) {
    // Sized up front so each thread writes a distinct element and the vector never reallocates
    // while threads run.
    std::vector<int> statuses(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] { statuses[i] = call(i); });
    for (auto& thread : threads)
        thread.join();
    return statuses;
}

// Two services on one database, as two processes behind one address would be: each client's calls land on
// either, at the same time, and what one transaction relies on holds against the other service's.
class SharedDatabase : public ::testing::Test {
  protected:
    TempDir dir;
    TestDatabase database{dir.path()};
    TestService first{TestService::Setup{.db = database.location()}};
    TestService second{TestService::Setup{.db = database.location()}};
    // Odd indexes go to the second service and even ones to the first, so eight calls split four
    // and four.
    TestService& either(int i) { return i % 2 ? second : first; }
};

TEST_F(SharedDatabase, OneRefreshTokenRotatesOnceWhicheverServiceSeesIt) {
    Account account = register_account(first, "ray@example.com");
    auto statuses = at_once(8, [&](int i) {
        return either(i)
            .send("POST", "/v1/auth/refresh", json{{"refreshToken", account.refresh_token}})
            .status;
    });
    // One of the eight rotates the token; the other seven are refused with 401, whichever service
    // they reached.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 7);
}

TEST_F(SharedDatabase, OnlyOneFocusSessionRuns) {
    Account account = register_account(first, "fay@example.com");
    auto statuses = at_once(8, [&](int i) {
        return either(i)
            .send("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 1500}, {"taskId", nullptr}},
                  account.access_token)
            .status;
    });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 7);
}

TEST_F(SharedDatabase, ConcurrentReordersLeaveOneWholeOrder) {
    Account account = register_account(first, "kim@example.com");
    std::vector<std::string> ids;
    for (const char* name : {"a", "b", "c", "d"})
        ids.push_back(
            first.send("POST", "/v1/categories", json{{"name", name}}, account.access_token).json["id"]);
    auto statuses = at_once(8, [&](int i) {
        std::vector<std::string> order = ids;
        // Thread i sends the ids rotated left by i % 4, so i = 6 sends c, d, a, b, and each
        // rotation is sent twice.
        std::rotate(order.begin(), order.begin() + i % 4, order.end());
        return either(i)
            .send("PUT", "/v1/categories/reorder", json{{"ids", order}}, account.access_token)
            .status;
    });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 8);
    json listed = second.get("/v1/categories", account.access_token).json;
    ASSERT_EQ(listed.size(), 4u);
    // One of the sent orders, whole: a rotation of the original.
    std::vector<std::string> final_order;
    for (const auto& category : listed)
        final_order.push_back(category["id"]);
    // The first listed id says which rotation to expect: if it is c, start is 2 and expected is c,
    // d, a, b, so a mix of two writes fails.
    auto start = std::find(ids.begin(), ids.end(), final_order.front()) - ids.begin();
    std::vector<std::string> expected = ids;
    std::rotate(expected.begin(), expected.begin() + start, expected.end());
    EXPECT_EQ(final_order, expected);
}

} // namespace
} // namespace service::testing
