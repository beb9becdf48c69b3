#pragma once

#include "dates/civil.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>

// The completed-task page: its query parameters, the local-day range a date preset stands for, and the
// cursor.
namespace service::tasks {

inline constexpr const char* k_uncategorized = "__uncategorized__";

enum class DateField { completed, due };
enum class DatePreset { all, today, yesterday, this_week, this_month, custom };

// Pages are ordered by completion instant, newest first, then by id; the cursor is the last row's pair.
struct Cursor {
    std::int64_t completed_at;
    std::string id;

    bool operator==(const Cursor&) const = default;
};

struct CompletedQuery {
    int limit = 20;
    DateField date_field = DateField::completed;
    DatePreset preset = DatePreset::all;
    int tz_offset_minutes = 0;
    std::optional<Cursor> cursor;
    std::optional<dates::Ymd> date;
    std::optional<std::string> category; // a name, or k_uncategorized
};

inline constexpr int k_max_page = 100;

// Reads the query parameters; `default_offset` applies when tzOffsetMinutes is absent. Errors are Chinese
// texts.
std::expected<CompletedQuery, std::string>
parse_completed_query(const std::map<std::string, std::string>& query, int default_offset);

// [start, end) in UTC milliseconds for the preset around `now`, or nothing when no date filter applies
// ("all", or "custom" without a date). Weeks start on Monday.
std::optional<std::pair<std::int64_t, std::int64_t>> preset_range(const CompletedQuery& query,
                                                                  std::int64_t now);

std::string encode_cursor(const Cursor& cursor);
std::optional<Cursor> decode_cursor(const std::string& text);

} // namespace service::tasks
