#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

// A user's focus sessions. Every function works inside the caller's connection (and transaction) and only
// ever touches rows of the given user.
namespace service::pomodoro {

struct Session {
    std::string id;
    std::int64_t started_at = 0;
    std::int64_t planned_duration_sec = 0;
    std::optional<std::string> task_id;
    std::string status; // running, completed or abandoned
    std::optional<std::int64_t> ended_at;
    std::optional<std::int64_t> actual_duration_sec;
};

struct DayFigures {
    std::int64_t started = 0;
    std::int64_t completed = 0;
    std::int64_t focus_seconds = 0; // of completed sessions
};

std::expected<std::optional<Session>, std::string> running_session(db::Connection& conn,
                                                                   std::int64_t user_id);
std::expected<std::optional<Session>, std::string> find_session(db::Connection& conn, std::int64_t user_id,
                                                                const std::string& id);
std::expected<Session, std::string> start_session(db::Connection& conn, std::int64_t user_id,
                                                  const std::optional<std::string>& task_id,
                                                  std::int64_t planned_duration_sec, std::int64_t now);
// Ends a session as "completed" or "abandoned".
std::expected<Session, std::string> finish_session(db::Connection& conn, std::int64_t user_id,
                                                   const std::string& id, const std::string& status,
                                                   std::int64_t actual_duration_sec, std::int64_t now);
// Sessions started in [start, end).
std::expected<DayFigures, std::string> day_figures(db::Connection& conn, std::int64_t user_id,
                                                   std::int64_t start, std::int64_t end);
// A finished session added as it was (demo data).
std::expected<void, std::string> insert_finished_session(db::Connection& conn, std::int64_t user_id,
                                                         const std::string& status, std::int64_t started_at,
                                                         std::int64_t ended_at);

} // namespace service::pomodoro
