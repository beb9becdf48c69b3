// What holds for every resource: callers see only their own rows, browsers on the client's origins may call,
// and bodies beyond the size cap are refused.
#include "support/test_service.hpp"

#include <gtest/gtest.h>

namespace service::testing {
namespace {

using nlohmann::json;

// Ann creates a task, a completed task, a category, a running pomodoro and nav prefs, and Bob then
// tries to act on them by id. Foreign ids in the path answer 404 as if absent, while a foreign id
// inside the body (reorder, or a session linked to Ann's task) answers 400.
TEST(Scoping, NoCallReadsOrChangesAnotherUsersRows) {
    TestService service;
    Account ann = register_account(service, "ann@example.com");
    Account bob = register_account(service, "bob@example.com");
    // Sends GET without a body and any other method with the optional body, always with the given
    // account's access token.
    auto as = [&](const Account& who, const std::string& method, const std::string& path,
                  const std::optional<json>& body = std::nullopt) {
        return method == "GET" ? service.get(path, who.access_token)
                               : service.send(method, path, body, who.access_token);
    };

    std::string task = as(ann, "POST", "/v1/tasks", json{{"title", "ann's"}}).json["id"];
    as(ann, "POST", "/v1/tasks", json{{"title", "ann's done"}, {"completed", true}});
    std::string category = as(ann, "POST", "/v1/categories", json{{"name", "私人"}}).json["id"];
    std::string session =
        as(ann, "POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 60}, {"taskId", task}})
            .json["id"];
    as(ann, "PUT", "/v1/users/me/nav-prefs", json{{"navOrder", {"tasks"}}, {"hiddenKeys", json::array()}});
    as(bob, "POST", "/v1/categories", json{{"name", "私人"}}); // same name is fine for another user

    struct Case {
        std::string method;
        std::string path;
        std::optional<json> body;
        int status;
    };
    std::vector<Case> cases = {
        {"PATCH", "/v1/tasks/" + task, json{{"title", "stolen"}}, 404},
        {"POST", "/v1/tasks/" + task + "/complete", std::nullopt, 404},
        {"DELETE", "/v1/tasks/" + task, json::object(), 404},
        {"PATCH", "/v1/categories/" + category, json{{"name", "x"}}, 404},
        {"DELETE", "/v1/categories/" + category, std::nullopt, 404},
        {"PUT", "/v1/categories/reorder", json{{"ids", {category}}}, 400},
        {"PATCH", "/v1/pomodoro/sessions/" + session, json{{"status", "abandoned"}, {"actualDurationSec", 1}},
         404},
        {"POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 60}, {"taskId", task}}, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(as(bob, c.method, c.path, c.body).status, c.status) << c.method << " " << c.path;

    // Bob's reads show none of Ann's rows: no tasks, no completed items, only his own category, no
    // running session, zero started today and no saved nav order.
    EXPECT_TRUE(as(bob, "GET", "/v1/tasks").json.empty());
    EXPECT_TRUE(as(bob, "GET", "/v1/tasks/completed").json["items"].empty());
    EXPECT_EQ(as(bob, "GET", "/v1/categories").json.size(), 1u);
    EXPECT_EQ(as(bob, "GET", "/v1/pomodoro/sessions/running").status, 204);
    EXPECT_EQ(as(bob, "GET", "/v1/pomodoro/sessions/today").json["started"], 0);
    EXPECT_TRUE(as(bob, "GET", "/v1/users/me/nav-prefs").json["navOrder"].is_null());

    // Ann's rows are untouched.
    json tasks = as(ann, "GET", "/v1/tasks").json;
    // Both of Ann's tasks, the open one and the completed one, remain.
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(as(ann, "GET", "/v1/categories").json[0]["name"], "私人");
    // Bob's attempt to abandon it did not stop Ann's running session.
    EXPECT_EQ(as(ann, "GET", "/v1/pomodoro/sessions/running").json["id"], session);
}

TEST(Scoping, DeletingAnAccountRemovesEveryRowOfIt) {
    TestService service;
    Account gone = register_account(service, "gone@example.com");
    Account stays = register_account(service, "stays@example.com");
    // Both accounts get one row in each table. The recurring task also adds a task_series row, and
    // the pomodoro has no task.
    for (const Account* who : {&gone, &stays}) {
        service.send(
            "POST", "/v1/tasks",
            json{{"title", "t"}, {"dueAt", "2026-03-10T00:00:00Z"}, {"recurrence", {{"frequency", "daily"}}}},
            who->access_token);
        service.send("POST", "/v1/categories", json{{"name", "c"}}, who->access_token);
        service.send("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 60}, {"taskId", nullptr}},
                     who->access_token);
        service.send("POST", "/v1/feedback", json{{"content", "hi"}}, who->access_token);
        service.send("PUT", "/v1/users/me/nav-prefs",
                     json{{"navOrder", {"tasks"}}, {"hiddenKeys", json::array()}}, who->access_token);
    }
    service.send("POST", "/v1/auth/account/send-delete-code", std::nullopt, gone.access_token);
    ASSERT_EQ(service.send("POST", "/v1/auth/account/delete", json{{"code", k_test_code}}, gone.access_token)
                  .status,
              204);

    // Opens the test's database directly, so rows are counted apart from the API's per-user
    // scoping.
    auto db = db::Database::open(service.db_location());
    ASSERT_TRUE(db);
    auto conn = (*db)->lock();
    for (const char* table : {"tasks", "task_series", "categories", "pomodoro_sessions", "feedback",
                              "nav_prefs", "sessions", "users"}) {
        auto rows = conn.query_one(std::string("SELECT COUNT(*) AS count FROM ") + table);
        ASSERT_TRUE(rows && *rows) << table;
        EXPECT_EQ((*rows)->integer("count"), 1) << table; // only the other account's row is left
    }
    EXPECT_EQ(service.get("/v1/tasks", stays.access_token).json.size(), 1u);
}

TEST(Cors, PreflightsAndAnswersAllowTheClientsOriginsOnly) {
    TestService service;
    Account user = register_account(service, "cors@example.com");
    // Three allowed origins with different schemes and ports are each echoed back exactly in
    // Access-Control-Allow-Origin.
    for (const std::string origin :
         {"http://127.0.0.1:17346", "tallyway://localhost", "http://localhost:5173"}) {
        // The preflight asks with lowercase header names, and the checks look for the capitalized
        // forms in the answer.
        auto preflight = service.request("OPTIONS", "/api/todo/v1/tasks",
                                         {{"Origin", origin},
                                          {"Access-Control-Request-Method", "PATCH"},
                                          {"Access-Control-Request-Headers", "authorization, content-type"}});
        EXPECT_EQ(preflight.status, 204);
        EXPECT_EQ(preflight.headers["Access-Control-Allow-Origin"], origin);
        EXPECT_NE(preflight.headers["Access-Control-Allow-Methods"].find("PATCH"), std::string::npos);
        EXPECT_NE(preflight.headers["Access-Control-Allow-Headers"].find("Authorization"), std::string::npos);
        EXPECT_NE(preflight.headers["Access-Control-Allow-Headers"].find("Content-Type"), std::string::npos);

        // Real answers, errors included, carry the header so the client can read the error text.
        auto ok = service.get("/v1/tasks", user.access_token, {{"Origin", origin}});
        EXPECT_EQ(ok.headers["Access-Control-Allow-Origin"], origin);
        auto refused = service.get("/v1/tasks", "", {{"Origin", origin}});
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.headers["Access-Control-Allow-Origin"], origin);
    }
    // An origin outside the list gets no Allow-Origin header, on the preflight or on a real
    // answer.
    auto foreign =
        service.request("OPTIONS", "/v1/tasks",
                        {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "GET"}});
    EXPECT_FALSE(foreign.headers.contains("Access-Control-Allow-Origin"));
    EXPECT_FALSE(service.get("/v1/tasks", user.access_token, {{"Origin", "https://evil.example"}})
                     .headers.contains("Access-Control-Allow-Origin"));
}

TEST(Limits, OversizedBodiesAreRefusedAndTheServiceGoesOn) {
    TestService service;
    Account user = register_account(service, "big@example.com");
    // A body of about 300 KiB is over the size cap and gets 413 with error text.
    std::string big_json = R"({"title": "x", "note": ")" + std::string(300 * 1024, 'n') + R"("})";
    auto json_answer = service.send_raw("POST", "/v1/tasks", big_json, "application/json", user.access_token);
    EXPECT_EQ(json_answer.status, 413);
    EXPECT_FALSE(json_answer.error().empty());
    std::string huge(7 * 1024 * 1024, 'x');
    // A 7 MiB body is refused with 413 as well.
    auto huge_answer = service.send_raw("POST", "/v1/tasks", huge, "application/json", user.access_token);
    EXPECT_EQ(huge_answer.status, 413);
    // 100,000 opening brackets make a body smaller than the refused 300 KiB one, yet it gets 400,
    // so it fails as bad JSON and not on size.
    std::string deep(100000, '[');
    EXPECT_EQ(service.send_raw("POST", "/v1/tasks", deep, "application/json", user.access_token).status, 400);
    // The service still answers normally after all three refusals.
    EXPECT_EQ(service.get("/v1/tasks", user.access_token).status, 200);
}

} // namespace
} // namespace service::testing
