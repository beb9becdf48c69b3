// Categories, navigation preferences, focus sessions and feedback, through HTTP.
#include "dates/iso8601.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

namespace service::testing {
namespace {

using nlohmann::json;

std::int64_t at(const char* text) {
    return *dates::parse_instant(text);
}

// Signs one user in on a manual clock fixed at 2026-03-10 04:00 UTC, so every timestamp the
// service writes equals that instant until the clock moves.
struct Signed {
    ManualClock clock{at("2026-03-10T04:00:00Z")};
    TestService service{TestService::Setup{.clock = clock.clock(), .access_token_ttl_sec = 30 * 24 * 3600}};
    Account user = register_account(service, "owner@example.com");

    // Sends as the signed-in user: GET goes through service.get, and every other method sends the
    // optional body.
    Response call(const std::string& method, const std::string& path,
                  const std::optional<json>& body = std::nullopt) {
        if (method == "GET")
            return service.get(path, user.access_token);
        return service.send(method, path, body, user.access_token);
    }
};

// Collects each array item's name, in order, so list order can be compared.
std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& item : list)
        out.push_back(item["name"]);
    return out;
}

// Names are trimmed and colors upper-cased; a missing color and an explicit null both come back as
// null.
TEST(Categories, KeepTheUsersOrderAndFollowRenamesAndDeletesOnTasks) {
    Signed s;
    json work = s.call("POST", "/v1/categories", json{{"name", " 工作 "}, {"color", "#07c160"}}).json;
    EXPECT_EQ(work["name"], "工作");
    EXPECT_EQ(work["color"], "#07C160");
    json home = s.call("POST", "/v1/categories", json{{"name", "家"}}).json;
    EXPECT_TRUE(home["color"].is_null());
    json study = s.call("POST", "/v1/categories", json{{"name", "学习"}, {"color", nullptr}}).json;
    EXPECT_EQ(names(s.call("GET", "/v1/categories").json), (std::vector<std::string>{"工作", "家", "学习"}));

    // A duplicate name is a conflict. A color without '#' or with only three hex digits is invalid
    // input, and so is a blank name.
    EXPECT_EQ(s.call("POST", "/v1/categories", json{{"name", "家"}}).status, 409);
    EXPECT_EQ(s.call("POST", "/v1/categories", json{{"name", "x"}, {"color", "07C160"}}).status, 400);
    EXPECT_EQ(s.call("POST", "/v1/categories", json{{"name", "x"}, {"color", "#FFF"}}).status, 400);
    EXPECT_EQ(s.call("POST", "/v1/categories", json{{"name", "  "}}).status, 400);

    // Reordering takes exactly the user's ids.
    auto reordered =
        s.call("PUT", "/v1/categories/reorder", json{{"ids", {study["id"], work["id"], home["id"]}}});
    ASSERT_EQ(reordered.status, 200) << reordered.body;
    EXPECT_EQ(names(reordered.json), (std::vector<std::string>{"学习", "工作", "家"}));
    // Each list is refused: one id missing, an unknown extra id, a repeated id and a non-string
    // id. The order read afterwards shows no partial reorder was applied.
    for (const json& ids : {json{work["id"], home["id"]}, json{work["id"], home["id"], study["id"], "other"},
                            json{work["id"], work["id"], home["id"]}, json{work["id"], home["id"], 3}}) {
        EXPECT_EQ(s.call("PUT", "/v1/categories/reorder", json{{"ids", ids}}).status, 400) << ids.dump();
    }
    EXPECT_EQ(names(s.call("GET", "/v1/categories").json), (std::vector<std::string>{"学习", "工作", "家"}));

    // Tasks carry the name: a rename follows, a delete clears.
    s.call("POST", "/v1/tasks", json{{"title", "t1"}, {"category", "工作"}});
    s.call("POST", "/v1/tasks", json{{"title", "t2"}, {"category", "家"}});
    auto renamed = s.call("PATCH", "/v1/categories/" + work["id"].get<std::string>(), json{{"name", "公司"}});
    ASSERT_EQ(renamed.status, 200);
    EXPECT_EQ(renamed.json["color"], "#07C160");
    // Renaming onto another category's name conflicts, just as creating a duplicate does.
    EXPECT_EQ(s.call("PATCH", "/v1/categories/" + work["id"].get<std::string>(), json{{"name", "家"}}).status,
              409);
    EXPECT_EQ(s.call("PATCH", "/v1/categories/" + work["id"].get<std::string>(), json{{"color", nullptr}})
                  .json["color"],
              nullptr);
    EXPECT_EQ(s.call("DELETE", "/v1/categories/" + home["id"].get<std::string>()).status, 204);
    EXPECT_EQ(s.call("DELETE", "/v1/categories/" + home["id"].get<std::string>()).status, 404);
    std::map<std::string, json> by_title;
    for (const auto& task : s.call("GET", "/v1/tasks").json)
        by_title[task["title"]] = task["category"];
    EXPECT_EQ(by_title["t1"], "公司");
    EXPECT_TRUE(by_title["t2"].is_null());
}

// Before any save, the order is null, the hidden keys are empty and updatedAt is null. A save
// stamps updatedAt with the clock's time.
TEST(NavPrefs, StartUnsavedThenKeepWhatWasSavedUntilReset) {
    Signed s;
    auto fresh = s.call("GET", "/v1/users/me/nav-prefs");
    ASSERT_EQ(fresh.status, 200);
    EXPECT_TRUE(fresh.json["navOrder"].is_null());
    EXPECT_EQ(fresh.json["hiddenKeys"], json::array());
    EXPECT_TRUE(fresh.json["updatedAt"].is_null());

    json order = {"archive",   "tasks",    "quadrant", "calendar",
                  "assistant", "thoughts", "pomodoro", "leaderboard"};
    auto saved =
        s.call("PUT", "/v1/users/me/nav-prefs", json{{"navOrder", order}, {"hiddenKeys", json::array()}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    auto read = s.call("GET", "/v1/users/me/nav-prefs").json;
    EXPECT_EQ(read["navOrder"], order);
    EXPECT_EQ(read["hiddenKeys"], json::array());
    EXPECT_EQ(read["updatedAt"], "2026-03-10T04:00:00.000Z");

    // A string order, numeric entries, the hidden key "Tasks!" and a 40-character key are all
    // refused, and the stored order survives each refusal.
    for (const json& bad :
         {json{{"navOrder", "tasks"}}, json{{"navOrder", {1, 2}}}, json{{"hiddenKeys", {"Tasks!"}}},
          json{{"hiddenKeys", json::array({std::string(40, 'a')})}}}) {
        EXPECT_EQ(s.call("PUT", "/v1/users/me/nav-prefs", bad).status, 400) << bad.dump();
    }
    EXPECT_EQ(s.call("GET", "/v1/users/me/nav-prefs").json["navOrder"], order);

    // Deleting returns the user to the unsaved state.
    EXPECT_EQ(s.call("DELETE", "/v1/users/me/nav-prefs").status, 204);
    EXPECT_TRUE(s.call("GET", "/v1/users/me/nav-prefs").json["navOrder"].is_null());
}

// A user has at most one running session: a second start conflicts and the first stays the running
// one. When none is running, the endpoint answers 204.
TEST(Pomodoro, OneRunningSessionThatFinishesOnce) {
    Signed s;
    EXPECT_EQ(s.call("GET", "/v1/pomodoro/sessions/running").status, 204);
    auto started =
        s.call("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 1500}, {"taskId", nullptr}});
    ASSERT_EQ(started.status, 201) << started.body;
    EXPECT_EQ(started.json["startedAt"], "2026-03-10T04:00:00.000Z");
    EXPECT_EQ(started.json["plannedDurationSec"], 1500);
    EXPECT_TRUE(started.json["taskId"].is_null());
    std::string id = started.json["id"];

    auto second =
        s.call("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 600}, {"taskId", nullptr}});
    EXPECT_EQ(second.status, 409);
    EXPECT_FALSE(second.error().empty());
    EXPECT_EQ(s.call("GET", "/v1/pomodoro/sessions/running").json["id"], id);

    // Refused: an unaccepted status, a missing actual duration, a negative one and a fractional
    // one.
    for (const json& bad :
         {json{{"status", "paused"}, {"actualDurationSec", 10}}, json{{"status", "completed"}},
          json{{"status", "completed"}, {"actualDurationSec", -1}},
          json{{"status", "completed"}, {"actualDurationSec", 1.5}}}) {
        EXPECT_EQ(s.call("PATCH", "/v1/pomodoro/sessions/" + id, bad).status, 400) << bad.dump();
    }
    s.clock.advance_ms(1500 * 1000);
    auto finished = s.call("PATCH", "/v1/pomodoro/sessions/" + id,
                           json{{"status", "completed"}, {"actualDurationSec", 1500}});
    ASSERT_EQ(finished.status, 200) << finished.body;
    EXPECT_EQ(finished.json["status"], "completed");
    EXPECT_EQ(finished.json["actualDurationSec"], 1500);
    // Once finished, a session cannot change status again, and an unknown id gives 404 rather than
    // a conflict.
    EXPECT_EQ(s.call("PATCH", "/v1/pomodoro/sessions/" + id,
                     json{{"status", "abandoned"}, {"actualDurationSec", 1}})
                  .status,
              409);
    EXPECT_EQ(s.call("PATCH", "/v1/pomodoro/sessions/unknown",
                     json{{"status", "abandoned"}, {"actualDurationSec", 1}})
                  .status,
              404);
    EXPECT_EQ(s.call("GET", "/v1/pomodoro/sessions/running").status, 204);

    // A linked task must be one of the user's own.
    std::string task = s.call("POST", "/v1/tasks", json{{"title", "focus"}}).json["id"];
    auto linked = s.call("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 60}, {"taskId", task}});
    EXPECT_EQ(linked.json["taskId"], task);
    s.call("PATCH", "/v1/pomodoro/sessions/" + linked.json["id"].get<std::string>(),
           json{{"status", "abandoned"}, {"actualDurationSec", 30}});
    // A task id the user does not own is invalid input (400), and a planned duration of 0 is
    // refused.
    EXPECT_EQ(
        s.call("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 60}, {"taskId", "nope"}}).status,
        400);
    EXPECT_EQ(s.call("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 0}}).status, 400);
}

TEST(Pomodoro, TodaysFiguresCountTheCallersLocalDay) {
    Signed s;
    // Sets the clock to start, starts a session, advances by seconds, then ends it with the given
    // status and actual duration.
    auto run = [&](const char* start, int seconds, const char* status) {
        s.clock.set(at(start));
        std::string id =
            s.call("POST", "/v1/pomodoro/sessions", json{{"plannedDurationSec", 1500}, {"taskId", nullptr}})
                .json["id"];
        s.clock.advance_ms(seconds * 1000LL);
        s.call("PATCH", "/v1/pomodoro/sessions/" + id,
               json{{"status", status}, {"actualDurationSec", seconds}});
    };
    run("2026-03-10T15:00:00Z", 1500, "completed"); // 23:00 on the 10th in UTC+8
    run("2026-03-10T16:30:00Z", 1500, "completed"); // 00:30 on the 11th in UTC+8
    run("2026-03-10T17:30:00Z", 700, "abandoned");
    // Now is 11:00 on the 11th in UTC+8 and 20:00 on the 10th in UTC-7.
    s.clock.set(at("2026-03-11T03:00:00Z"));
    struct Case {
        int offset;
        json expected;
    };
    // With offset 480, the local day began at 2026-03-10T16:00Z, so only the last two sessions
    // count: 2 started, 1 completed, 1500 s = 25 minutes. With -420, the day began at 07:00Z and
    // holds all three. The 700 s abandoned session adds no focus minutes, giving 50.
    std::vector<Case> cases = {
        {480, {{"started", 2}, {"completed", 1}, {"focusMinutes", 25}}},
        {-420, {{"started", 3}, {"completed", 2}, {"focusMinutes", 50}}},
    };
    for (const auto& c : cases) {
        auto today = s.call("GET", "/v1/pomodoro/sessions/today?tzOffsetMinutes=" + std::to_string(c.offset));
        ASSERT_EQ(today.status, 200);
        EXPECT_EQ(today.json, c.expected) << c.offset;
    }
    // A non-numeric offset is refused.
    EXPECT_EQ(s.call("GET", "/v1/pomodoro/sessions/today?tzOffsetMinutes=east").status, 400);
}

// Contact is optional. Refused: blank content, a body with only a contact, content of 2001
// characters, and a contact that is not a string.
TEST(Feedback, IsStoredWithTheSenderAndChecked) {
    Signed s;
    auto sent = s.call("POST", "/v1/feedback",
                       json{{"content", " 很好用 "}, {"contact", "me@example.com"}, {"platform", "web"}});
    EXPECT_EQ(sent.status, 201) << sent.body;
    EXPECT_EQ(s.call("POST", "/v1/feedback", json{{"content", "no contact"}, {"platform", "web"}}).status,
              201);
    for (const json& bad :
         {json{{"content", "   "}}, json{{"contact", "x"}}, json{{"content", std::string(2001, 'a')}},
          json{{"content", "ok"}, {"contact", 5}}}) {
        EXPECT_EQ(s.call("POST", "/v1/feedback", bad).status, 400) << bad.dump().substr(0, 60);
    }
    // Sent without an access token, the request is refused with 401.
    EXPECT_EQ(s.service.send("POST", "/v1/feedback", json{{"content", "anonymous"}}).status, 401);
}

} // namespace
} // namespace service::testing
