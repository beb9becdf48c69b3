#include "tasks/task_writer.hpp"

#include "dates/iso8601.hpp"
#include "http/json_writer.hpp"

namespace service::tasks {
namespace {

// What a task with a note, a category and a due date takes on the wire, so the list grows its buffer once.
constexpr std::size_t k_typical_task_bytes = 280;

// Formatted into a buffer on the stack: a long list writes three instants per task, and needs no string for
// each.
void instant(http::JsonWriter& out, std::int64_t instant_ms) {
    dates::InstantText text;
    out.string(dates::format_instant(instant_ms, text));
}

void optional_instant(http::JsonWriter& out, const std::optional<std::int64_t>& instant_ms) {
    if (instant_ms)
        instant(out, *instant_ms);
    else
        out.null();
}

void optional_text(http::JsonWriter& out, const std::optional<std::string>& text) {
    if (text)
        out.string(*text);
    else
        out.null();
}

} // namespace

void write_task(http::JsonWriter& out, const Task& task) {
    // in task_json's key order, which is its sorted order; the fields it leaves out when null are left out
    // here
    out.begin_object();
    out.key("category");
    optional_text(out, task.category);
    out.key("completed");
    out.boolean(task.completed);
    if (task.completed_at) {
        out.key("completedAt");
        instant(out, *task.completed_at);
    }
    out.key("createdAt");
    instant(out, task.created_at);
    out.key("dueAt");
    optional_instant(out, task.due_at);
    out.key("id");
    out.string(task.id);
    out.key("note");
    optional_text(out, task.note);
    if (task.occurrence_at) {
        out.key("occurrenceAt");
        instant(out, *task.occurrence_at);
    }
    out.key("quadrant");
    out.string(task.quadrant);
    if (task.rule) {
        out.key("recurrence");
        write_rule(out, *task.rule);
        out.key("recurrenceSummary");
        out.string(rule_summary(*task.rule));
    }
    if (task.series_id) {
        out.key("seriesId");
        out.string(*task.series_id);
    }
    out.key("title");
    out.string(task.title);
    out.key("updatedAt");
    instant(out, task.updated_at);
    out.end_object();
}

std::string task_list_text(const std::vector<Task>& tasks) {
    std::string text;
    text.reserve(2 + tasks.size() * k_typical_task_bytes);
    http::JsonWriter out(text);
    out.begin_array();
    for (const auto& task : tasks)
        write_task(out, task);
    out.end_array();
    return text;
}

} // namespace service::tasks
