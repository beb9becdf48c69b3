/*
 * Checks report periods and narrative text as pure functions, then drives the summary and
 * narrative endpoints through a test service on a manual clock. The pure tests fix how an anchor
 * day maps to a half-open period [start, end). They also fix which anchor is the latest one whose
 * period has fully ended on a given day, and how an anchor is validated. The HTTP test creates
 * tasks for two accounts, moves the clock past the periods under test, and compares counts, rates,
 * period bounds and refusals. Its last step jumps to the next year, which needs a fresh login.
 */
#include "dates/civil.hpp"
#include "dates/iso8601.hpp"
#include "reports/narrative.hpp"
#include "reports/periods.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

namespace service::testing {
namespace {

using nlohmann::json;
using reports::Granularity;

// Turns an ISO instant literal into the clock's number by dereferencing the parse result, so each
// literal passed here must parse.
std::int64_t at(const char* text) {
    return *dates::parse_instant(text);
}
// Day number of a YYYY-MM-DD literal, in the same day count that period_of and checked_anchor take
// and return.
std::int64_t day(const char* ymd) {
    return dates::days_from_civil(*dates::parse_ymd(ymd));
}
// Inverse of day(), so expectations can be written as dates: ymd(day("2026-05-04")) gives back
// "2026-05-04".
std::string ymd(std::int64_t day_number) {
    return dates::format_ymd(dates::civil_from_days(day_number));
}

// Each period's end is exclusive: the day 2026-12-31 has end 2027-01-01, and the week from Monday
// 2026-05-04 to Sunday 2026-05-10 has end 2026-05-11.
TEST(ReportPeriods, PeriodsAndTheLatestEndedOneAtTheirEdges) {
    struct Case {
        Granularity granularity;
        const char* anchor;
        const char* start;
        const char* end;
    };
    std::vector<Case> periods = {
        {Granularity::day, "2026-12-31", "2026-12-31", "2027-01-01"},
        {Granularity::week, "2026-05-04", "2026-05-04", "2026-05-11"}, // a Monday starts its week
        {Granularity::week, "2026-05-10", "2026-05-04",
         "2026-05-11"}, // a Sunday ends the week six days later
        {Granularity::week, "2026-12-31", "2026-12-28", "2027-01-04"}, // across the new year
        {Granularity::month, "2026-02-28", "2026-02-01", "2026-03-01"},
        {Granularity::month, "2026-12-15", "2026-12-01", "2027-01-01"},
        {Granularity::year, "2026-01-01", "2026-01-01", "2027-01-01"},
    };
    for (const auto& c : periods) {
        auto period = reports::period_of(c.granularity, day(c.anchor));
        EXPECT_EQ(ymd(period.start), c.start) << c.anchor;
        EXPECT_EQ(ymd(period.end), c.end) << c.anchor;
    }

    // latest_allowed_anchor gives the last day of the most recent period that ended before today,
    // so today itself is never returned, even for the day granularity.
    struct Latest {
        Granularity granularity;
        const char* today;
        const char* latest;
    };
    std::vector<Latest> latest = {
        {Granularity::week, "2026-05-11", "2026-05-10"}, // on a Monday: the Sunday before
        {Granularity::week, "2026-05-10", "2026-05-03"},
        {Granularity::year, "2027-01-01", "2026-12-31"}, // on 1 January: the last day of the year before
        {Granularity::month, "2027-01-01", "2026-12-31"},
        {Granularity::day, "2027-01-01", "2026-12-31"},
        {Granularity::month, "2026-03-01", "2026-02-28"},
    };
    for (const auto& c : latest)
        EXPECT_EQ(ymd(reports::latest_allowed_anchor(c.granularity, day(c.today))), c.latest) << c.today;
}

// Impossible or malformed dates such as 2026-02-30, 2026-5-1 or a value with a time part get the
// format refusal. The earliest-report limit of 2026-05-01 applies to the anchor day, not to its
// period. In the week of 2026-04-27, anchor 2026-05-01 is accepted while 2026-04-30 is refused.
TEST(ReportPeriods, AnchorsAreCheckedInOrder) {
    const std::string format = "日期格式无效", early = "2026-05-01 之前暂无报表",
                      unended = "只能查看已结束的日 / 周 / 月 / 年";
    struct Case {
        Granularity granularity;
        const char* today;
        std::optional<std::string> anchor;
        std::string expected; // the period's first day, or the refusal
    };
    // With no anchor, the latest allowed anchor is used. On 2026-05-02 that is 2026-05-01. On
    // 2026-05-01 it would be 2026-04-30, which is before the limit, hence the refusal.
    std::vector<Case> cases = {
        {Granularity::day, "2026-05-01", std::nullopt, early}, // nothing has ended since the first day
        {Granularity::week, "2026-05-01", "2026-05-01", unended},
        {Granularity::day, "2026-05-02", "2026-05-01", "2026-05-01"},
        {Granularity::day, "2026-05-02", std::nullopt, "2026-05-01"},
        {Granularity::week, "2026-05-03", "2026-05-01", unended}, // that week is still running
        {Granularity::week, "2026-05-04", "2026-05-01",
         "2026-04-27"}, // the first week has days before the limit
        {Granularity::week, "2026-05-04", "2026-04-30", early},
        {Granularity::week, "2026-05-10", "2026-05-04", unended},
        {Granularity::month, "2026-06-01", "2026-05-31", "2026-05-01"},
        {Granularity::month, "2026-06-01", "2026-06-01", unended},
        {Granularity::year, "2027-01-01", std::nullopt, "2026-01-01"},
        {Granularity::year, "2026-12-31", "2026-06-01", unended},
        {Granularity::day, "2026-06-01", "2026-02-30", format},
        {Granularity::day, "2026-06-01", "2026-5-1", format},
        {Granularity::day, "2026-06-01", "2026-05-01T00:00", format},
        {Granularity::day, "2026-06-01", "2025-05-01", early},
    };
    for (const auto& c : cases) {
        auto result = reports::checked_anchor(c.granularity, c.anchor, day(c.today));
        // A success is compared by its period's first day and a refusal by its message, so one
        // expected string covers both outcomes.
        std::string got = result ? ymd(result->start) : result.error();
        EXPECT_EQ(got, c.expected) << c.today << " " << c.anchor.value_or("(none)");
    }
    // The label shows the period's last included day, one before the exclusive end.
    EXPECT_EQ(
        reports::period_label(Granularity::week, reports::period_of(Granularity::week, day("2026-05-06"))),
        "2026年5月4日 至 2026年5月10日");
}

// write_narrative picks sentences from the current and previous figures; the cases only check that
// key fragments appear, not the full text.
TEST(ReportNarrative, TemplatesFollowTheFigures) {
    auto week = reports::period_of(Granularity::week, day("2026-05-04"));
    struct Case {
        reports::Figures current, previous;
        std::vector<std::string> narrative_has;
        std::string suggestion_has;
    };
    // Rates are shown as whole percentages, and the change is the difference of those. 1 of 3 is
    // 33% and 2 of 3 is 67%, a fall of 34 points. 1 of 2 and 2 of 4 are both 50%, so the text
    // calls them level.
    std::vector<Case> cases = {
        {{}, {}, {"没有计入报表的任务"}, "创建任务"},
        {{4, 4, 0, "工作", 3},
         {2, 1, 0, std::nullopt, 0},
         {"共有 4 项任务，完成 4 项，完成率 100%，全部完成", "与上一周的 50% 相比提高了 50 个百分点",
          "「工作」，共 3 项"},
         "保持"},
        {{3, 1, 1, std::nullopt, 0},
         {3, 2, 0, std::nullopt, 0},
         {"完成率 33%", "下降了 34 个百分点", "仍有 2 项未完成", "其中 1 项在截止时间之后才完成"},
         "截止之后"},
        {{10, 9, 0, std::nullopt, 0}, {}, {"完成率 90%，完成得很好"}, "还剩 1 项"},
        {{2, 1, 0, std::nullopt, 0}, {4, 2, 0, std::nullopt, 0}, {"持平"}, "最重要"},
    };
    for (const auto& c : cases) {
        auto written = reports::write_narrative(Granularity::week, week, c.current, c.previous);
        for (const auto& part : c.narrative_has)
            EXPECT_NE(written.narrative.find(part), std::string::npos)
                << written.narrative << " lacks " << part;
        EXPECT_NE(written.suggestion.find(c.suggestion_has), std::string::npos) << written.suggestion;
        // The comparison with the previous week appears exactly when that week had tasks, so an
        // empty previous period is never compared against.
        EXPECT_EQ(written.narrative.find("上一周") != std::string::npos, c.previous.total > 0)
            << written.narrative;
    }
}

// Starts on Monday 2026-05-04 at 10:00 UTC, so a task created without a due date falls on that day
// and in that week.
struct ReportFixture {
    ManualClock clock{at("2026-05-04T10:00:00Z")};
    TestService service{
        TestService::Setup{.clock = clock.clock(), .access_token_ttl_sec = 3 * 365 * 24 * 3600}};
    Account user = register_account(service, "reports@example.com");

    // Creates a task for who, or for the fixture's user when who is null, and returns its id; any
    // status but 201 fails the test.
    std::string task(const json& body, const Account* who = nullptr) {
        auto answer = service.send("POST", "/v1/tasks", body, (who ? *who : user).access_token);
        EXPECT_EQ(answer.status, 201) << answer.body;
        return answer.json["id"];
    }
    void complete(const std::string& id) {
        EXPECT_EQ(
            service.send("POST", "/v1/tasks/" + id + "/complete", std::nullopt, user.access_token).status,
            200);
    }
    // Queries the summary endpoint as the fixture's user, appending the query string as given.
    Response summary(const std::string& query) {
        return service.get("/v1/reports/summary?" + query, user.access_token);
    }
};

// The week of 2026-05-04 gets two tasks: the one due Tuesday and the one with no due date, created
// Monday. The tasks due 2026-05-11 and 2026-05-03 fall in the weeks on either side. The other
// account's task is not counted for this user.
TEST(Reports, TasksCountInTheirDuePeriodOrElseTheirCreationPeriod) {
    ReportFixture f;
    std::string due_in_week = f.task({{"title", "周二到期"}, {"dueAt", "2026-05-05T23:59:59.999Z"}});
    f.task({{"title", "无截止"}});
    f.task({{"title", "下周到期"}, {"dueAt", "2026-05-11T00:00:00.000Z"}});
    f.task({{"title", "上周到期"}, {"dueAt", "2026-05-03T23:59:59.999Z"}});
    f.clock.set(at("2026-05-06T08:00:00Z"));
    f.complete(due_in_week);
    Account other = register_account(f.service, "other-reports@example.com");
    f.task({{"title", "别人的"}, {"dueAt", "2026-05-05T12:00:00Z"}}, &other);

    f.clock.set(at("2026-05-12T03:00:00Z")); // a Tuesday: last week has ended, this month has not
    struct Case {
        std::string query;
        int total, completed;
        double rate;
        std::string start, end, anchor;
    };
    // Without an anchor, the week defaults to 2026-05-10, the last day of the latest ended week,
    // and the reply echoes that day; a given anchor is echoed unchanged. A day with no tasks
    // reports a rate of 0.
    std::vector<Case> cases = {
        {"granularity=week&anchor=2026-05-10", 2, 1, 0.5, "2026-05-04", "2026-05-11", "2026-05-10"},
        {"granularity=week&anchor=2026-05-04", 2, 1, 0.5, "2026-05-04", "2026-05-11", "2026-05-04"},
        {"granularity=week", 2, 1, 0.5, "2026-05-04", "2026-05-11", "2026-05-10"},
        {"granularity=day&anchor=2026-05-05", 1, 1, 1.0, "2026-05-05", "2026-05-06", "2026-05-05"},
        {"granularity=day&anchor=2026-05-11", 1, 0, 0.0, "2026-05-11", "2026-05-12", "2026-05-11"},
        {"granularity=day&anchor=2026-05-08", 0, 0, 0.0, "2026-05-08", "2026-05-09", "2026-05-08"},
    };
    for (const auto& c : cases) {
        auto answer = f.summary(c.query);
        ASSERT_EQ(answer.status, 200) << c.query << " -> " << answer.body;
        EXPECT_EQ(answer.json["total"], c.total) << c.query;
        EXPECT_EQ(answer.json["completed"], c.completed) << c.query;
        EXPECT_DOUBLE_EQ(answer.json["completionRate"].get<double>(), c.rate) << c.query;
        EXPECT_EQ(answer.json["periodStart"], c.start + "T00:00:00.000Z") << c.query;
        EXPECT_EQ(answer.json["periodEndExclusive"], c.end + "T00:00:00.000Z") << c.query;
        EXPECT_EQ(answer.json["anchor"], c.anchor) << c.query;
    }

    struct Refusal {
        std::string query, error;
    };
    // On Tuesday 2026-05-12, May has not ended. The latest ended month is April, and its last day,
    // 2026-04-30, is before the earliest report day, so a month query without an anchor is refused
    // as too early.
    std::vector<Refusal> refusals = {
        {"granularity=month&anchor=2026-05-01", "只能查看已结束的日 / 周 / 月 / 年"},
        {"granularity=month", "2026-05-01 之前暂无报表"},
        {"granularity=day&anchor=2026-05-12", "只能查看已结束的日 / 周 / 月 / 年"},
        {"granularity=day&anchor=2026-04-30", "2026-05-01 之前暂无报表"},
        {"granularity=day&anchor=20260501", "日期格式无效"},
        {"granularity=quarter&anchor=2026-05-01", "报表粒度无效"},
        {"anchor=2026-05-01", "报表粒度无效"},
    };
    for (const auto& c : refusals) {
        auto answer = f.summary(c.query);
        EXPECT_EQ(answer.status, 400) << c.query;
        EXPECT_EQ(answer.error(), c.error) << c.query;
        // The narrative endpoint validates the same query and refuses each of these cases too.
        auto narrative = f.service.get("/v1/ai/report-narrative?" + c.query, f.user.access_token);
        EXPECT_EQ(narrative.status, 400) << c.query;
    }

    // Anchor 2026-05-06 selects the same week. The previous week holds only the uncompleted task
    // due 2026-05-03, so its rate is 0% and the rise is 50 points.
    auto narrative =
        f.service.get("/v1/ai/report-narrative?granularity=week&anchor=2026-05-06", f.user.access_token);
    ASSERT_EQ(narrative.status, 200) << narrative.body;
    EXPECT_EQ(narrative.json["granularity"], "week");
    EXPECT_EQ(narrative.json["anchor"], "2026-05-06");
    std::string text = narrative.json["narrative"];
    EXPECT_NE(text.find("2026年5月4日 至 2026年5月10日共有 2 项任务，完成 1 项，完成率 50%"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("与上一周的 0% 相比提高了 50 个百分点"), std::string::npos) << text;
    EXPECT_FALSE(narrative.json["suggestion"].get<std::string>().empty());

    // On 1 January the whole year before has ended. Sessions end 90 days after sign-in: sign in again.
    f.clock.set(at("2027-01-01T00:00:00Z"));
    auto login = f.service.send("POST", "/v1/auth/login",
                                nlohmann::json{{"email", f.user.email}, {"password", f.user.password}});
    ASSERT_EQ(login.status, 200) << login.body;
    f.user.access_token = login.json["accessToken"];
    // The year 2026 counts all four of the user's tasks, each placed by its due day or creation
    // day, and its anchor defaults to 2026-12-31.
    auto year = f.summary("granularity=year");
    EXPECT_EQ(year.json["total"], 4);
    EXPECT_EQ(year.json["anchor"], "2026-12-31");
}

} // namespace
} // namespace service::testing
