#pragma once

#include "db/database.hpp"
#include "leaderboards/scores.hpp"
#include "leaderboards/week.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

// A week's figures per user, read from focus sessions and tasks. Only users with rows in the week appear.
namespace service::leaderboards {

// Sessions count in the week they were started; a day is active when a session was completed on it.
std::expected<std::map<std::int64_t, PomodoroWeek>, std::string>
pomodoro_weeks(db::Connection& conn, const Week& week, std::optional<std::int64_t> only_user = std::nullopt);

// Tasks count as due once their due time has passed (`now` cuts the week that is still running).
std::expected<std::map<std::int64_t, TodoWeek>, std::string>
todo_weeks(db::Connection& conn, const Week& week, std::int64_t now,
           std::optional<std::int64_t> only_user = std::nullopt);

// Whether the user started a focus session or completed a task at `since` or later.
std::expected<bool, std::string> active_since(db::Connection& conn, std::int64_t user_id, std::int64_t since);

} // namespace service::leaderboards
