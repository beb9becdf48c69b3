#include "dates/iso8601.hpp"
#include "tasks/recurrence.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace service::tasks {
namespace {

using nlohmann::json;

std::int64_t at(const char* text) {
    return *dates::parse_instant(text);
}

std::vector<std::string> occurrences(const json& rule_json, const char* first, int count,
                                     int default_offset = 0) {
    auto rule = parse_rule(rule_json, at(first), default_offset);
    EXPECT_TRUE(rule) << rule_json.dump() << ": " << (rule ? "" : rule.error());
    std::vector<std::string> out;
    if (!rule)
        return out;
    std::optional<std::int64_t> current = at(first);
    for (int i = 0; i < count && current; ++i) {
        current = next_occurrence(*rule, *current);
        if (current)
            out.push_back(dates::format_instant(*current));
    }
    return out;
}

TEST(Recurrence, NextOccurrencesFollowEachFrequencyInTheRulesZone) {
    struct Case {
        json rule;
        const char* first;
        int count;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        // Daily at 09:00 in UTC+8 (01:00Z), every second day.
        {{{"frequency", "daily"}, {"interval", 2}, {"tzOffsetMinutes", 480}},
         "2026-03-10T01:00:00Z",
         2,
         {"2026-03-12T01:00:00.000Z", "2026-03-14T01:00:00.000Z"}},
        // Weekdays: Friday 07:30 in UTC+8 is Thursday 23:30Z; the next is Monday local.
        {{{"frequency", "weekdays"}, {"tzOffsetMinutes", 480}},
         "2026-03-12T23:30:00Z",
         2,
         {"2026-03-15T23:30:00.000Z", "2026-03-16T23:30:00.000Z"}},
        // Weekly on Monday and Wednesday, every two weeks, starting on a Wednesday.
        {{{"frequency", "weekly"}, {"interval", 2}, {"weekdays", {3, 1}}},
         "2026-03-11T10:00:00Z",
         3,
         {"2026-03-23T10:00:00.000Z", "2026-03-25T10:00:00.000Z", "2026-04-06T10:00:00.000Z"}},
        // Weekly without weekdays repeats on the first occurrence's local weekday (Tuesday in UTC-7).
        {{{"frequency", "weekly"}, {"tzOffsetMinutes", -420}},
         "2026-03-11T02:00:00Z",
         1,
         {"2026-03-18T02:00:00.000Z"}},
        // Monthly on the 31st uses the last day of shorter months and returns to the 31st.
        {{{"frequency", "monthly"}},
         "2026-01-31T08:00:00Z",
         3,
         {"2026-02-28T08:00:00.000Z", "2026-03-31T08:00:00.000Z", "2026-04-30T08:00:00.000Z"}},
        // Monthly across a year end, every five months.
        {{{"frequency", "monthly"}, {"interval", 5}, {"monthDay", 15}},
         "2026-10-15T00:00:00Z",
         1,
         {"2027-03-15T00:00:00.000Z"}},
        // Until is an inclusive local date.
        {{{"frequency", "daily"}, {"until", "2026-03-12"}, {"tzOffsetMinutes", 480}},
         "2026-03-10T15:00:00Z", // 23:00 on the 10th in UTC+8
         5,
         {"2026-03-11T15:00:00.000Z", "2026-03-12T15:00:00.000Z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(occurrences(c.rule, c.first, c.count), c.expected) << c.rule.dump();
}

TEST(Recurrence, DefaultZoneDecidesTheWeekdayOfTheFirstOccurrence) {
    // 2026-03-10T20:00Z is Tuesday in UTC but Wednesday in UTC+8.
    json weekly{{"frequency", "weekly"}};
    auto utc = parse_rule(weekly, at("2026-03-10T20:00:00Z"), 0);
    auto east = parse_rule(weekly, at("2026-03-10T20:00:00Z"), 480);
    ASSERT_TRUE(utc && east);
    EXPECT_EQ(utc->weekdays, std::vector<int>{2});
    EXPECT_EQ(east->weekdays, std::vector<int>{3});
    EXPECT_EQ(rule_json(*east)["tzOffsetMinutes"], 480);
    // The stored form reads back as the same rule.
    auto again = parse_rule(rule_json(*east), 0, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *east);
}

TEST(Recurrence, RefusesMalformedRules) {
    std::vector<json> cases = {
        json("daily"),
        json::object(),
        {{"frequency", "yearly"}},
        {{"frequency", "daily"}, {"interval", 0}},
        {{"frequency", "daily"}, {"interval", 100}},
        {{"frequency", "daily"}, {"interval", "2"}},
        {{"frequency", "weekly"}, {"weekdays", json::array()}},
        {{"frequency", "weekly"}, {"weekdays", {0}}},
        {{"frequency", "weekly"}, {"weekdays", {8}}},
        {{"frequency", "monthly"}, {"monthDay", 32}},
        {{"frequency", "daily"}, {"until", "2026-02-30"}},
        {{"frequency", "daily"}, {"until", "2026-03-01"}}, // before the first occurrence
        {{"frequency", "daily"}, {"tzOffsetMinutes", 900}},
    };
    for (const auto& c : cases) {
        auto rule = parse_rule(c, at("2026-03-10T04:00:00Z"), 0);
        EXPECT_FALSE(rule) << c.dump();
        if (!rule) {
            EXPECT_TRUE(rule.error().starts_with("重复规则无效")) << rule.error();
        }
    }
}

TEST(Recurrence, SummariesReadNaturally) {
    struct Case {
        json rule;
        std::string summary;
    };
    std::vector<Case> cases = {
        {{{"frequency", "daily"}}, "每天"},
        {{{"frequency", "daily"}, {"interval", 3}}, "每 3 天"},
        {{{"frequency", "weekdays"}}, "每个工作日"},
        {{{"frequency", "weekly"}, {"weekdays", {5, 1}}}, "每周（周一、周五）"},
        {{{"frequency", "weekly"}, {"interval", 2}, {"weekdays", {7}}}, "每 2 周（周日）"},
        {{{"frequency", "monthly"}, {"monthDay", 15}, {"until", "2026-12-31"}},
         "每月 15 日，截至 2026-12-31"},
        {{{"frequency", "monthly"}, {"interval", 6}, {"monthDay", 1}}, "每 6 个月 1 日"},
    };
    for (const auto& c : cases) {
        auto rule = parse_rule(c.rule, at("2026-03-10T04:00:00Z"), 0);
        ASSERT_TRUE(rule) << c.rule.dump();
        EXPECT_EQ(rule_summary(*rule), c.summary);
    }
}

} // namespace
} // namespace service::tasks
