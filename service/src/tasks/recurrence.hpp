#pragma once

#include "dates/civil.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace service::http {
class JsonWriter;
}

// Repetition of tasks. A rule is kept as JSON in the task's `recurrence`:
//   {"frequency": "daily" | "weekdays" | "weekly" | "monthly",
//    "interval": 1,              every N days / weeks / months (not for "weekdays")
//    "weekdays": [1, 3],          weekly: ISO weekdays, 1 = Monday … 7 = Sunday
//    "monthDay": 15,              monthly: day of month; shorter months use their last day
//    "until": "2026-06-30",       optional last local date, inclusive
//    "tzOffsetMinutes": 480}      the zone whose calendar the rule follows (minutes east of UTC)
// Occurrences keep the local time of day of the first one.
namespace service::tasks {

enum class Frequency { daily, weekdays, weekly, monthly };

struct Rule {
    Frequency frequency = Frequency::daily;
    int interval = 1;
    std::vector<int> weekdays; // weekly only, sorted, unique
    int month_day = 0;         // monthly only
    std::optional<dates::Ymd> until;
    int tz_offset_minutes = 0;

    bool operator==(const Rule&) const = default;
};

// Reads a rule sent by a caller; missing weekdays, day of month and zone are taken from the first occurrence
// and the default offset. Errors are Chinese texts for the caller.
std::expected<Rule, std::string> parse_rule(const nlohmann::json& value, std::int64_t first_occurrence_ms,
                                            int default_offset_minutes);

// The stored form, complete with the defaults filled in.
nlohmann::json rule_json(const Rule& rule);
// The same form written straight into a reply, byte for byte as rule_json's dump.
void write_rule(http::JsonWriter& out, const Rule& rule);

// A short Chinese description: "每天", "每个工作日", "每 2 周（周一、周三）", "每月 15 日，截至 2026-06-30".
std::string rule_summary(const Rule& rule);

// The first occurrence strictly after `occurrence_ms`, or nothing once the rule has ended.
std::optional<std::int64_t> next_occurrence(const Rule& rule, std::int64_t occurrence_ms);

} // namespace service::tasks
