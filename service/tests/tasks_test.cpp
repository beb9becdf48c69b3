/*
 * Exercises the task endpoints of a test service end to end. Each test builds a TaskFixture, which
 * pins a manual clock, starts the service on it and registers one account whose token signs every
 * request. The fixture's helpers wrap the create, patch, complete, delete, list and completed-page
 * routes, and `created` and `completed` also check the expected status, so a test reads as a plain
 * sequence of calls. Tests move the clock between steps, so timestamps in answers and the one-day
 * list window can be checked against exact instants.
 */
#include "dates/iso8601.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace service::testing {
namespace {

using nlohmann::json;

// Turns an ISO 8601 literal into the instant the clock works with. Callers pass only well-formed
// literals, because the parsed result is used without a check.
std::int64_t at(const char* text) {
    return *dates::parse_instant(text);
}

struct TaskFixture {
    ManualClock clock{at("2026-03-10T04:00:00Z")};
    // A 30-day token lifetime outlasts every clock advance in these tests, the largest totalling
    // about three days, so the account's requests keep authenticating.
    TestService service{TestService::Setup{.clock = clock.clock(), .access_token_ttl_sec = 30 * 24 * 3600}};
    Account user = register_account(service, "tasks@example.com");

    Response create(const json& body) { return service.send("POST", "/v1/tasks", body, user.access_token); }
    // Creates a task and records a failure unless the answer is 201, but still returns the body so
    // the test can go on.
    json created(const json& body) {
        auto answer = create(body);
        EXPECT_EQ(answer.status, 201) << answer.body;
        return answer.json;
    }
    Response patch(const std::string& id, const json& body) {
        return service.send("PATCH", "/v1/tasks/" + id, body, user.access_token);
    }
    Response complete(const std::string& id) {
        return service.send("POST", "/v1/tasks/" + id + "/complete", std::nullopt, user.access_token);
    }
    // The default body is an empty JSON object, which is taken as a delete with no scope. Tests
    // pass a scope object to target one occurrence or a whole series.
    Response remove(const std::string& id, const json& body = json::object()) {
        return service.send("DELETE", "/v1/tasks/" + id, body, user.access_token);
    }
    json list() { return service.get("/v1/tasks", user.access_token).json; }
    // Takes the raw query string, so each test controls every filter and cursor parameter. Any
    // status other than 200 is reported as a failure together with the query.
    json completed(const std::string& query) {
        auto answer = service.get("/v1/tasks/completed?" + query, user.access_token);
        EXPECT_EQ(answer.status, 200) << query << " -> " << answer.body;
        return answer.json;
    }
};

// Collects each item's title in the order returned, so list order can be checked in a single
// comparison.
std::vector<std::string> titles(const json& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item["title"]);
    return out;
}

TEST(Tasks, CreatePatchAndDeleteKeepWhatWasNotChanged) {
    TaskFixture f;
    // The due time is given at +08:00, so 10:00 there is stored as 02:00 UTC on the same day.
    json task = f.created({{"title", "写周报"},
                           {"dueAt", "2026-03-12T10:00:00+08:00"},
                           {"note", "n"},
                           {"category", ""},
                           {"completed", false}});
    EXPECT_EQ(task["dueAt"], "2026-03-12T02:00:00.000Z");
    // No quadrant was sent, so the default appears. The empty category string comes back as null.
    EXPECT_EQ(task["quadrant"], "not_important_not_urgent");
    // Null fields are written as null, except those a list of plain open tasks would mostly repeat.
    ASSERT_TRUE(task.contains("category"));
    EXPECT_TRUE(task["category"].is_null());
    for (const char* absent : {"completedAt", "occurrenceAt", "recurrence", "recurrenceSummary", "seriesId"})
        EXPECT_FALSE(task.contains(absent)) << absent;
    EXPECT_EQ(task["createdAt"], "2026-03-10T04:00:00.000Z");
    std::string id = task["id"];

    // One minute later, updatedAt must read 04:01 while createdAt stays at 04:00.
    f.clock.advance_ms(60'000);
    // Fields left out of the patch, here note and dueAt, keep their values.
    auto patched = f.patch(id, {{"title", "写月报"}, {"category", "工作"}, {"quadrant", "important_urgent"}});
    ASSERT_EQ(patched.status, 200) << patched.body;
    EXPECT_EQ(patched.json["title"], "写月报");
    EXPECT_EQ(patched.json["note"], "n");
    EXPECT_EQ(patched.json["dueAt"], "2026-03-12T02:00:00.000Z");
    EXPECT_EQ(patched.json["updatedAt"], "2026-03-10T04:01:00.000Z");

    // An empty string and null both clear a field. Clearing quadrant falls back to its default
    // rather than null, and category, which is not named, stays as it was.
    auto cleared = f.patch(id, {{"dueAt", ""}, {"note", nullptr}, {"quadrant", nullptr}});
    ASSERT_TRUE(cleared.json.contains("dueAt") && cleared.json.contains("note"));
    EXPECT_TRUE(cleared.json["dueAt"].is_null());
    EXPECT_TRUE(cleared.json["note"].is_null());
    EXPECT_EQ(cleared.json["quadrant"], "not_important_not_urgent");
    EXPECT_EQ(cleared.json["category"], "工作");
    // Setting a due time again and then clearing it with null shows that null clears dueAt as well
    // as the empty string does.
    f.patch(id, {{"dueAt", "2026-03-12T10:00:00Z"}});
    EXPECT_TRUE(f.patch(id, {{"dueAt", nullptr}}).json["dueAt"].is_null());

    // Completing through PATCH stamps completedAt. Reopening removes the field entirely instead of
    // writing null.
    auto done = f.patch(id, {{"completed", true}});
    EXPECT_EQ(done.json["completed"], true);
    EXPECT_TRUE(done.json["completedAt"].is_string());
    auto reopened = f.patch(id, {{"completed", false}});
    EXPECT_EQ(reopened.json["completed"], false);
    EXPECT_FALSE(reopened.json.contains("completedAt"));

    // Newest first, open and completed alike.
    f.clock.advance_ms(1000);
    f.created({{"title", "second"}, {"completed", true}});
    EXPECT_EQ(titles(f.list()), (std::vector<std::string>{"second", "写月报"}));

    // After the first delete, a second delete, a patch or a complete on the same id all answer
    // 404.
    EXPECT_EQ(f.remove(id).status, 204);
    EXPECT_EQ(f.remove(id).status, 404);
    EXPECT_EQ(f.patch(id, {{"title", "x"}}).status, 404);
    EXPECT_EQ(f.complete(id).status, 404);
    // A delete without any body is taken as no scope.
    std::string other = f.list()[0]["id"];
    EXPECT_EQ(f.service.send("DELETE", "/v1/tasks/" + other, std::nullopt, f.user.access_token).status, 204);
    EXPECT_TRUE(f.list().empty());
}

TEST(Tasks, CompletingAPlainTaskAnswersNoNextTask) {
    TaskFixture f;
    std::string id = f.created({{"title", "once"}})["id"];
    auto done = f.complete(id);
    ASSERT_EQ(done.status, 200);
    EXPECT_EQ(done.json["task"]["completed"], true);
    // A task without recurrence has no successor, so nextTask is null and the list still holds
    // only this one task.
    EXPECT_TRUE(done.json["nextTask"].is_null());
    EXPECT_EQ(f.list().size(), 1u);
}

// The list holds open tasks and the last day's completions; older history is only on the completed pages,
// and a task from there can still be reopened by id, which brings it back to the list.
TEST(Tasks, ListLeavesOlderCompletedTasksToTheCompletedPages) {
    TaskFixture f;
    // Timeline: "old done" is completed at the start, "open" is created one second later, and
    // "fresh done" exactly 24 hours after the start. At that instant old done's completion is
    // still inside the list window.
    std::string old_done = f.created({{"title", "old done"}})["id"];
    ASSERT_EQ(f.complete(old_done).status, 200);
    f.clock.advance_ms(1000);
    f.created({{"title", "open"}});
    f.clock.advance_ms(24LL * 3600 * 1000 - 1000);
    std::string fresh_done = f.created({{"title", "fresh done"}, {"completed", true}})["id"];
    EXPECT_EQ(titles(f.list()), (std::vector<std::string>{"fresh done", "open", "old done"}));

    // One millisecond past 24 hours the older completion leaves the list, so the window includes
    // its boundary. The completed pages still show it.
    f.clock.advance_ms(1);
    EXPECT_EQ(titles(f.list()), (std::vector<std::string>{"fresh done", "open"}));
    EXPECT_EQ(titles(f.completed("dateField=completed&datePreset=all")["items"]),
              (std::vector<std::string>{"fresh done", "old done"}));

    // Reopening by id brings the task back. Two days later "fresh done" has aged out, while open
    // tasks stay regardless of their age.
    EXPECT_EQ(f.patch(old_done, {{"completed", false}}).status, 200);
    EXPECT_EQ(titles(f.list()), (std::vector<std::string>{"fresh done", "open", "old done"}));
    f.clock.advance_ms(2LL * 24 * 3600 * 1000);
    EXPECT_EQ(titles(f.list()), (std::vector<std::string>{"open", "old done"}));
}

TEST(Tasks, RepeatingSeriesAdvanceOnCompletionAndSkipDeletedOccurrences) {
    TaskFixture f;
    // The daily series is anchored at 07:00 in UTC+8 (offset 480), which is 23:00 UTC on the
    // previous day.
    json first = f.created({{"title", "跑步"},
                            {"dueAt", "2026-03-10T07:00:00+08:00"},
                            {"category", "健康"},
                            {"recurrence", {{"frequency", "daily"}, {"tzOffsetMinutes", 480}}}});
    ASSERT_FALSE(first["seriesId"].is_null());
    EXPECT_EQ(first["recurrenceSummary"], "每天");
    EXPECT_EQ(first["recurrence"]["frequency"], "daily");
    EXPECT_EQ(first["occurrenceAt"], "2026-03-09T23:00:00.000Z");

    // Completing the first occurrence yields the next one a local day later, at 23:00 UTC on the
    // 10th. It copies title and category and carries the same seriesId.
    auto done = f.complete(first["id"]);
    ASSERT_EQ(done.status, 200) << done.body;
    json second = done.json["nextTask"];
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["dueAt"], "2026-03-10T23:00:00.000Z");
    EXPECT_EQ(second["title"], "跑步");
    EXPECT_EQ(second["category"], "健康");
    EXPECT_EQ(second["seriesId"], first["seriesId"]);
    EXPECT_EQ(second["completed"], false);

    // Reopening and completing again answers the same next occurrence, not a second copy.
    f.patch(first["id"], {{"completed", false}});
    auto again = f.complete(first["id"]);
    EXPECT_EQ(again.json["nextTask"]["id"], second["id"]);
    // The list holds the first occurrence and the single second one, with no duplicate second.
    EXPECT_EQ(f.list().size(), 2u);

    // Deleting the open occurrence moves the series on to the day after.
    EXPECT_EQ(f.remove(second["id"], {{"scope", "occurrence"}}).status, 204);
    // The open occurrence is found by its state rather than its position. It falls at 23:00 UTC on
    // the 11th, one day past the deleted 10th.
    json tasks = f.list();
    auto open =
        std::find_if(tasks.begin(), tasks.end(), [](const json& t) { return t["completed"] == false; });
    ASSERT_NE(open, tasks.end());
    EXPECT_EQ((*open)["dueAt"], "2026-03-11T23:00:00.000Z");
    std::string third_id = (*open)["id"];

    // The deleted day never comes back: reopening and completing the first answers the open third.
    f.patch(first["id"], {{"completed", false}});
    EXPECT_EQ(f.complete(first["id"]).json["nextTask"]["id"], third_id);
    // The list holds the first and the third occurrences; the deleted second is not recreated.
    EXPECT_EQ(f.list().size(), 2u);

    // Ending the series removes its open occurrences and keeps the completed history.
    EXPECT_EQ(f.remove(third_id, {{"scope", "series"}}).status, 204);
    tasks = f.list();
    // Only the completed first task survives, and it is listed without its series fields.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["id"], first["id"]);
    EXPECT_FALSE(tasks[0].contains("seriesId"));
    EXPECT_FALSE(tasks[0].contains("recurrence"));
}

TEST(Tasks, SeriesEndAtTheirLastDate) {
    TaskFixture f;
    // The series runs weekly from 2026-03-10 until the 16th. weekdays was not sent but comes back
    // as [2]. The next weekly date, the 17th, lies past the until date, so completing yields no
    // next task.
    json first = f.created(
        {{"title", "last"},
         {"dueAt", "2026-03-10T09:00:00Z"},
         {"recurrence", {{"frequency", "weekly"}, {"until", "2026-03-16"}, {"tzOffsetMinutes", 0}}}});
    EXPECT_EQ(first["recurrence"]["weekdays"], json({2}));
    auto done = f.complete(first["id"]);
    EXPECT_TRUE(done.json["nextTask"].is_null());
    // Deleting the only occurrence of an ended series leaves nothing behind either.
    json other = f.created({{"title", "gone"},
                            {"dueAt", "2026-03-10T09:00:00Z"},
                            {"recurrence", {{"frequency", "daily"}, {"until", "2026-03-10"}}}});
    // This series' until date is its own day, so deleting its one occurrence creates no
    // replacement. The list keeps only the completed "last".
    EXPECT_EQ(f.remove(other["id"], {{"scope", "occurrence"}}).status, 204);
    EXPECT_EQ(f.list().size(), 1u);
}

// Two tasks completed an hour apart around midnight in UTC+8; in UTC-7 both fall on the same day.
TEST(Tasks, CompletedPagesFilterByLocalDayAndPageWithCursors) {
    // A has a due date on the 1st and a category, while B has neither. The due-date and
    // uncategorized cases below rely on this.
    TaskFixture f;
    std::string a =
        f.created({{"title", "A"}, {"category", "工作"}, {"dueAt", "2026-03-01T12:00:00Z"}})["id"];
    std::string b = f.created({{"title", "B"}})["id"];
    f.created({{"title", "C-open"}});        // open tasks never show on completed pages
    f.clock.set(at("2026-03-10T15:30:00Z")); // 23:30 on the 10th in UTC+8; 08:30 on the 10th in UTC-7
    f.complete(a);
    f.clock.set(at("2026-03-10T16:30:00Z")); // 00:30 on the 11th in UTC+8; 09:30 on the 10th in UTC-7
    f.complete(b);
    // Now is 11:00 on the 11th in UTC+8 and 20:00 on the 10th in UTC-7, which decides what today
    // and yesterday mean in the cases below.
    f.clock.set(at("2026-03-11T03:00:00Z"));

    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // Only A has a due date, 20:00 on 1 March in UTC+8, so it alone matches "this month" by due
    // date and nothing is due today. A custom preset without a date matches all completions. The
    // percent-encoded category selects only A.
    std::vector<Case> cases = {
        {"dateField=completed&datePreset=all&tzOffsetMinutes=480", {"B", "A"}},
        {"dateField=completed&datePreset=today&tzOffsetMinutes=480", {"B"}},
        {"dateField=completed&datePreset=yesterday&tzOffsetMinutes=480", {"A"}},
        {"dateField=completed&datePreset=today&tzOffsetMinutes=-420", {"B", "A"}},
        {"dateField=completed&datePreset=yesterday&tzOffsetMinutes=-420", {}},
        // Without an offset the day is the machine's: ctest runs these tests in Asia/Shanghai (UTC+8).
        {"dateField=completed&datePreset=today", {"B"}},
        {"dateField=completed&datePreset=custom&tzOffsetMinutes=480&date=2026-03-10", {"A"}},
        {"dateField=completed&datePreset=custom&tzOffsetMinutes=-420&date=2026-03-10", {"B", "A"}},
        {"dateField=completed&datePreset=custom&tzOffsetMinutes=480", {"B", "A"}},
        {"dateField=completed&datePreset=this_week&tzOffsetMinutes=480", {"B", "A"}},
        {"dateField=due&datePreset=this_month&tzOffsetMinutes=480", {"A"}},
        {"dateField=due&datePreset=today&tzOffsetMinutes=480", {}},
        {"dateField=completed&datePreset=all&tzOffsetMinutes=480&category=%E5%B7%A5%E4%BD%9C", {"A"}},
        {"dateField=completed&datePreset=all&tzOffsetMinutes=480&category=__uncategorized__", {"B"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(f.completed(c.query)["items"]), c.expected) << c.query;

    // One item per page: B, then A, then the end.
    json first = f.completed("limit=1&dateField=completed&datePreset=all&tzOffsetMinutes=480");
    EXPECT_EQ(titles(first["items"]), std::vector<std::string>{"B"});
    ASSERT_TRUE(first["nextCursor"].is_string());
    json second = f.completed("limit=1&dateField=completed&datePreset=all&tzOffsetMinutes=480&cursor=" +
                              first["nextCursor"].get<std::string>());
    EXPECT_EQ(titles(second["items"]), std::vector<std::string>{"A"});
    EXPECT_TRUE(second["nextCursor"].is_null());
}

TEST(Tasks, MalformedRequestsAreRefusedWithATextAndChangeNothing) {
    TaskFixture f;
    std::string id = f.created({{"title", "keep"}})["id"];
    struct Case {
        std::string method;
        std::string path;
        std::string body;
    };
    // Each case breaks one rule: a body that is not JSON or not an object, or is empty; a title
    // that is blank, missing, non-string or 501 characters long; a title of raw bytes; an
    // unparseable due time; a wrong completed or quadrant value; a recurrence without a due date
    // or with an unknown frequency; a null or mistyped patch field; an unknown delete scope; and
    // bad completed-page parameters.
    std::vector<Case> cases = {
        {"POST", "/v1/tasks", "not json"},
        {"POST", "/v1/tasks", "[1, 2]"},
        {"POST", "/v1/tasks", ""},
        {"POST", "/v1/tasks", R"({"title": "   "})"},
        {"POST", "/v1/tasks", R"({"note": "no title"})"},
        {"POST", "/v1/tasks", R"({"title": 7})"},
        {"POST", "/v1/tasks", R"({"title": "x", "dueAt": "tomorrow"})"},
        {"POST", "/v1/tasks", R"({"title": "x", "completed": "yes"})"},
        {"POST", "/v1/tasks", R"({"title": "x", "quadrant": "urgent"})"},
        {"POST", "/v1/tasks", R"({"title": "x", "recurrence": {"frequency": "daily"}})"},
        {"POST", "/v1/tasks",
         R"({"title": "x", "dueAt": "2026-03-10T00:00:00Z", "recurrence": {"frequency": "hourly"}})"},
        {"POST", "/v1/tasks", R"({"title": ")" + std::string(501, 'x') + R"("})"},
        {"POST", "/v1/tasks", "{\"title\": \"\xff\xfe\"}"},
        {"PATCH", "/v1/tasks/" + id, R"({"title": null})"},
        {"PATCH", "/v1/tasks/" + id, R"({"category": ["a"]})"},
        {"PATCH", "/v1/tasks/" + id, R"({"dueAt": 12})"},
        {"DELETE", "/v1/tasks/" + id, R"({"scope": "everything"})"},
        {"GET", "/v1/tasks/completed?limit=0", ""},
        {"GET", "/v1/tasks/completed?cursor=zzz", ""},
        {"GET", "/v1/tasks/completed?datePreset=someday", ""},
    };
    for (const auto& c : cases) {
        // send_raw passes the body through untouched, so malformed JSON reaches the server. An
        // empty body is sent with no content type.
        auto answer = f.service.send_raw(c.method, c.path, c.body, c.body.empty() ? "" : "application/json",
                                         f.user.access_token);
        EXPECT_EQ(answer.status, 400)
            << c.method << " " << c.path << " " << c.body.substr(0, 80) << " -> " << answer.body;
        EXPECT_FALSE(answer.error().empty()) << c.body.substr(0, 80);
    }
    // None of the refused requests changed anything: the single task remains with its title.
    json tasks = f.list();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["title"], "keep");
}

} // namespace
} // namespace service::testing
