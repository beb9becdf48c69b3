/*
 * Checks completed-task queries without a running service. preset_range turns a preset and a UTC
 * offset into an instant range, and parse_completed_query turns string parameters into a
 * CompletedQuery or an error. Range ends are compared as text through dates::format_instant.
 */
#include "dates/iso8601.hpp"
#include "tasks/completed_query.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace service::tasks {
namespace {

// Dereferences the parsed optional without checking it, so only well-formed text may be passed.
std::int64_t at(const char* text) {
    return *dates::parse_instant(text);
}

TEST(CompletedQuery, PresetsCoverWholeLocalDaysInEachZone) {
    // 2026-03-11T03:00Z is Wednesday 11:00 in UTC+8 and Tuesday 20:00 in UTC-7.
    std::int64_t now = at("2026-03-11T03:00:00Z");
    struct Case {
        DatePreset preset;
        int offset;
        std::optional<dates::Ymd> date;
        const char* start;
        const char* end;
    };
    // Offsets are minutes east of UTC: at 480, local midnight is 16:00Z of the previous UTC day,
    // and at -420 it is 07:00Z of the same day. Each range ends where the next local period
    // starts, weeks start on local Monday, and custom covers the one given local day.
    std::vector<Case> cases = {
        {DatePreset::today, 480, {}, "2026-03-10T16:00:00.000Z", "2026-03-11T16:00:00.000Z"},
        {DatePreset::today, -420, {}, "2026-03-10T07:00:00.000Z", "2026-03-11T07:00:00.000Z"},
        {DatePreset::yesterday, 480, {}, "2026-03-09T16:00:00.000Z", "2026-03-10T16:00:00.000Z"},
        {DatePreset::yesterday, -420, {}, "2026-03-09T07:00:00.000Z", "2026-03-10T07:00:00.000Z"},
        {DatePreset::this_week, 480, {}, "2026-03-08T16:00:00.000Z", "2026-03-15T16:00:00.000Z"},
        {DatePreset::this_week, -420, {}, "2026-03-09T07:00:00.000Z", "2026-03-16T07:00:00.000Z"},
        {DatePreset::this_month, 480, {}, "2026-02-28T16:00:00.000Z", "2026-03-31T16:00:00.000Z"},
        {DatePreset::custom, -420, dates::Ymd{2026, 2, 28}, "2026-02-28T07:00:00.000Z",
         "2026-03-01T07:00:00.000Z"},
    };
    for (const auto& c : cases) {
        CompletedQuery query;
        query.preset = c.preset;
        query.tz_offset_minutes = c.offset;
        query.date = c.date;
        auto range = preset_range(query, now);
        ASSERT_TRUE(range);
        EXPECT_EQ(dates::format_instant(range->first), c.start)
            << static_cast<int>(c.preset) << " " << c.offset;
        EXPECT_EQ(dates::format_instant(range->second), c.end)
            << static_cast<int>(c.preset) << " " << c.offset;
    }
    // A default query and a custom preset without a date both give no range.
    CompletedQuery all;
    EXPECT_FALSE(preset_range(all, now));
    CompletedQuery custom_without_date;
    custom_without_date.preset = DatePreset::custom;
    EXPECT_FALSE(preset_range(custom_without_date, now));
}

TEST(CompletedQuery, ParsesParametersAndRefusesBadOnes) {
    // tzOffsetMinutes in the parameters overrides the default offset passed as the second
    // argument.
    auto parsed = parse_completed_query({{"limit", "5"},
                                         {"dateField", "due"},
                                         {"datePreset", "custom"},
                                         {"tzOffsetMinutes", "-420"},
                                         {"date", "2026-03-01"},
                                         {"category", "工作"},
                                         {"cursor", encode_cursor({123, "abc"})}},
                                        480);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->limit, 5);
    EXPECT_EQ(parsed->date_field, DateField::due);
    EXPECT_EQ(parsed->preset, DatePreset::custom);
    EXPECT_EQ(parsed->tz_offset_minutes, -420);
    EXPECT_EQ(parsed->date, (dates::Ymd{2026, 3, 1}));
    EXPECT_EQ(parsed->category, "工作");
    EXPECT_EQ(parsed->cursor, (Cursor{123, "abc"}));

    // With no parameters the limit is 20 and the offset is the one passed in.
    auto defaults = parse_completed_query({}, 480);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->limit, 20);
    EXPECT_EQ(defaults->tz_offset_minutes, 480);

    // Each map holds one bad parameter: a limit of 0, 101 or not a number, an unknown field or
    // preset, an offset of 900 minutes, an impossible calendar date, or a cursor that does not
    // decode.
    std::vector<std::map<std::string, std::string>> bad = {
        {{"limit", "0"}},           {{"limit", "101"}},           {{"limit", "ten"}},
        {{"dateField", "created"}}, {{"datePreset", "tomorrow"}}, {{"tzOffsetMinutes", "900"}},
        {{"date", "2026-02-30"}},   {{"cursor", "nonsense"}},     {{"cursor", "12.a b"}},
        {{"cursor", ".abc"}},
    };
    for (const auto& query : bad)
        EXPECT_FALSE(parse_completed_query(query, 0)) << query.begin()->first << "=" << query.begin()->second;
}

} // namespace
} // namespace service::tasks
