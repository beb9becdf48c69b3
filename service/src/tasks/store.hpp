#pragma once

#include "db/database.hpp"
#include "http/api_error.hpp"
#include "tasks/completed_query.hpp"
#include "tasks/recurrence.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A user's tasks and the series that repeat them. Every function works inside the caller's connection (and
// transaction) and only ever touches rows of the given user.
namespace service::tasks {

inline constexpr const char* k_default_quadrant = "not_important_not_urgent";
inline constexpr std::size_t k_max_title_chars = 500;
// One account cannot fill the disk of a service it shares with others.
inline constexpr std::int64_t k_max_tasks = 20000;
bool is_quadrant(std::string_view value);

struct Task {
    std::string id;
    std::string title;
    std::optional<std::int64_t> due_at;
    std::optional<std::string> note;
    std::optional<std::string> category;
    bool completed = false;
    std::optional<std::int64_t> completed_at;
    std::string quadrant;
    std::optional<std::string> series_id;
    std::optional<std::int64_t> occurrence_at;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::optional<Rule> rule; // the series' rule, when the task belongs to one
};

// The wire record.
nlohmann::json task_json(const Task& task);

struct NewTask {
    std::string title;
    std::optional<std::int64_t> due_at;
    std::optional<std::string> note;
    std::optional<std::string> category; // empty means none
    bool completed = false;
    std::string quadrant = k_default_quadrant;
    std::optional<Rule> rule; // starts a series whose first occurrence is due_at (required then)
};

// A field set to a value changes it; an empty optional leaves it alone; the inner optional clears it.
struct TaskPatch {
    std::optional<std::string> title;
    std::optional<std::optional<std::int64_t>> due_at;
    std::optional<std::optional<std::string>> note;
    std::optional<std::optional<std::string>> category;
    std::optional<bool> completed;
    std::optional<std::string> quadrant;
};

enum class DeleteScope { occurrence, series };

struct Completion {
    Task task;
    std::optional<Task> next_task;
};

struct CompletedPage {
    std::vector<Task> items;
    std::optional<std::string> next_cursor;
};

using TaskResult = std::expected<Task, http::ApiError>;

// Open and completed tasks, newest first.
std::expected<std::vector<Task>, std::string> list_tasks(db::Connection& conn, std::int64_t user_id);
// What the client's task list holds, newest first: every open task and the tasks completed within
// k_recent_completed_ms before `now`. Older completed tasks stay with the completed pages, so the list does
// not grow with the years of history.
inline constexpr std::int64_t k_recent_completed_ms = 24LL * 3600 * 1000;
std::expected<std::vector<Task>, std::string> list_current_tasks(db::Connection& conn, std::int64_t user_id,
                                                                 std::int64_t now);
std::expected<std::optional<Task>, std::string> find_task(db::Connection& conn, std::int64_t user_id,
                                                          const std::string& id);
// Checks what every creator must keep to, whether the task comes from the tasks screen or the assistant: a
// title of 1 to 500 characters, a writable due date, the per-user cap (409).
TaskResult create_task(db::Connection& conn, std::int64_t user_id, const NewTask& input, std::int64_t now);
// Nothing when the user has no such task.
std::expected<std::optional<Task>, http::ApiError> update_task(db::Connection& conn, std::int64_t user_id,
                                                               const std::string& id, const TaskPatch& patch,
                                                               std::int64_t now);
// Marks the task done. For an occurrence of a series it also answers the series' next open occurrence,
// creating it when needed; occurrences that were deleted are skipped, never produced again.
std::expected<std::optional<Completion>, http::ApiError>
complete_task(db::Connection& conn, std::int64_t user_id, const std::string& id, std::int64_t now);
// "occurrence" removes one task (a series goes on with its next occurrence); "series" ends the repetition and
// removes its open occurrences, keeping completed ones. Answers false when the user has no such task.
std::expected<bool, http::ApiError> delete_task(db::Connection& conn, std::int64_t user_id,
                                                const std::string& id, DeleteScope scope, std::int64_t now);
// Tasks carry their category by name: a renamed category follows on the user's tasks, and a deleted one
// leaves them without category.
std::expected<void, std::string> rename_category(db::Connection& conn, std::int64_t user_id,
                                                 const std::string& from, const std::string& to,
                                                 std::int64_t now);
std::expected<void, std::string> clear_category(db::Connection& conn, std::int64_t user_id,
                                                const std::string& name, std::int64_t now);
// The category names on the user's tasks, each once, sorted.
std::expected<std::vector<std::string>, std::string> categories_in_use(db::Connection& conn,
                                                                       std::int64_t user_id);
std::expected<bool, std::string> has_task(db::Connection& conn, std::int64_t user_id, const std::string& id);
std::expected<CompletedPage, std::string> completed_page(db::Connection& conn, std::int64_t user_id,
                                                         const CompletedQuery& query, std::int64_t now);

} // namespace service::tasks
