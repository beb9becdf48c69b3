/*
 * Checks that http::JsonWriter and the task writers produce exactly the bytes nlohmann::json dumps
 * for the same values. The cases cover string escaping, escapable bytes at every position in a
 * plain ASCII run, comma placement in nested containers, and whole task records and lists compared
 * with task_json's dump.
 */
#include "http/json_writer.hpp"
#include "tasks/task_writer.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace service::tasks {
namespace {

using nlohmann::json;

std::string dumped(const json& value) {
    // Compact output, raw non-ASCII bytes, and U+FFFD in place of invalid UTF-8 instead of an
    // exception.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string written(std::string_view text) {
    std::string out;
    http::JsonWriter(out).string(text);
    return out;
}

// Every byte below 0x20, the characters JSON escapes, non-ASCII of each length, and malformed UTF-8 of each
// kind, which must come out as the JSON library replaces it.
TEST(JsonWriter, EscapesStringsAsTheLibraryDumpsThem) {
    std::string controls;
    // Stops before 0x20, so the loop ends even where char is signed.
    for (char c = 0; c < 0x20; ++c)
        controls += c;
    const std::vector<std::string> cases = {
        "",
        "plain ascii / slash",
        "quote \" backslash \\ tab \t newline \n return \r",
        controls,
        "\x7f delete stays as it is",
        "中文标题：写周报 ✓",
        "emoji \xF0\x9F\x98\x80 and U+10FFFF \xF4\x8F\xBF\xBF",
        "lone continuation \x80 here",
        "truncated \xE4\xB8",
        "truncated at the end \xE4",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80",
        "beyond U+10FFFF \xF4\x90\x80\x80",
        "invalid lead \xFF\xFE then 中",
        "\xE4\xB8\x41 a lead whose next byte is ASCII",
    };
    for (const auto& text : cases)
        EXPECT_EQ(written(text), dumped(json(text)))
            << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
}

// Plain ASCII is passed over a word at a time: a byte that needs care is found at every place in a word.
TEST(JsonWriter, FindsWhatNeedsEscapingAtAnyPlaceInALongPlainRun) {
    // Space and '~' are the edges of printable ASCII, 0x7f passes through unescaped, and a lone
    // 0xC3 is a lead byte with no continuation.
    for (std::string_view special : {"\"", "\\", "\x1f", "\x7f", " ", "~", "中", "\xC3"}) {
        // Prefix lengths 0 through 17 put the special byte at each of the first 18 positions, with
        // a plain run continuing after it.
        for (std::size_t plain = 0; plain <= 17; ++plain) {
            std::string text = std::string(plain, 'a') + std::string(special) + "0123456789";
            EXPECT_EQ(written(text), dumped(json(text)))
                << plain << " plain bytes, then "
                << json(special).dump(-1, ' ', true, json::error_handler_t::replace);
        }
    }
}

TEST(JsonWriter, NestsContainersWithCommasOnlyBetweenItems) {
    std::string out;
    http::JsonWriter w(out);
    w.begin_array();
    w.begin_object();
    w.end_object();
    w.begin_object();
    w.key("a");
    w.begin_array();
    // One past the range a double holds exactly, so it must be written as an integer to come out
    // unchanged.
    w.integer(-9007199254740993);
    w.boolean(false);
    w.null();
    w.end_array();
    w.key("b");
    w.begin_array();
    w.end_array();
    w.key("c");
    w.boolean(true);
    w.end_object();
    w.string("x");
    w.end_array();
    EXPECT_EQ(out, dumped(json::array(
                       {json::object(),
                        {{"a", {-9007199254740993, false, nullptr}}, {"b", json::array()}, {"c", true}},
                        "x"})));
}

Task bare_task() {
    Task task;
    task.id = "t-1";
    task.title = "写周报";
    task.quadrant = "important_urgent";
    task.created_at = 1773115200000;
    task.updated_at = 1773115200123;
    return task;
}

Task full_task(Rule rule) {
    Task task = bare_task();
    task.title = "带 \"引号\" 与 \\ 反斜杠\n第二行 \xF0\x9F\x93\x9D";
    task.due_at = 1773201600000;
    task.note = "备注\t制表符 \x01";
    task.category = "工作";
    task.completed = true;
    task.completed_at = 1773115300000;
    task.series_id = "s-1";
    task.occurrence_at = 1773201600000;
    task.rule = rule;
    return task;
}

// Every field null or absent, every field set, each kind of rule with and without an end date, and text that
// needs escaping: the list reads as task_json's dump, key order included.
TEST(TasksListText, MatchesTheDumpedRecordsByteForByte) {
    std::vector<Task> tasks = {bare_task()};
    Task empty_texts = bare_task();
    empty_texts.note = "";
    empty_texts.category = "";
    // Checks empty texts and a large negative timestamp against task_json as well.
    empty_texts.due_at = -62135596800000; // year 1
    tasks.push_back(empty_texts);
    auto rule = [](Frequency frequency, int interval, int offset, std::vector<int> weekdays, int month_day,
                   std::optional<dates::Ymd> until) {
        Rule out;
        out.frequency = frequency;
        out.interval = interval;
        out.weekdays = std::move(weekdays);
        out.month_day = month_day;
        out.until = until;
        out.tz_offset_minutes = offset;
        return out;
    };
    // Each frequency once, with positive, negative and zero offsets, weekdays only on the weekly
    // rule, a month day only on the monthly one, and end dates on the last two.
    tasks.push_back(full_task(rule(Frequency::daily, 1, 480, {}, 0, std::nullopt)));
    tasks.push_back(full_task(rule(Frequency::weekdays, 1, -420, {}, 0, std::nullopt)));
    tasks.push_back(full_task(rule(Frequency::weekly, 2, 0, {1, 3, 7}, 0, dates::Ymd{2026, 6, 30})));
    tasks.push_back(full_task(rule(Frequency::monthly, 3, 345, {}, 31, dates::Ymd{2027, 1, 1})));
    Task malformed = bare_task();
    malformed.title = "bad \xC3 byte";
    tasks.push_back(malformed);

    json reference = json::array();
    for (const auto& task : tasks) {
        reference.push_back(task_json(task));
        std::string one;
        http::JsonWriter out(one);
        write_task(out, task);
        // Each record is compared alone as well, so a mismatch points at one record.
        EXPECT_EQ(one, dumped(task_json(task)));
    }
    EXPECT_EQ(task_list_text(tasks), dumped(reference));
    EXPECT_EQ(task_list_text({}), "[]");
}

} // namespace
} // namespace service::tasks
