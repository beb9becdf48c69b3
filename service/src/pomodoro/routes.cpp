#include "pomodoro/routes.hpp"

#include "crypto/secrets.hpp"
#include "dates/civil.hpp"
#include "dates/iso8601.hpp"
#include "dates/local_zone.hpp"
#include "http/json_body.hpp"

#include <nlohmann/json.hpp>

#include <charconv>

namespace service::pomodoro {
namespace {

using http::ApiError;
using http::Outcome;
using http::Request;

constexpr std::int64_t k_max_duration_sec = 24 * 3600;

constexpr const char* k_select = "SELECT id, started_at, planned_duration_sec, task_id, status, ended_at, "
                                 "actual_duration_sec FROM pomodoro_sessions WHERE user_id = ? ";

nlohmann::json session_json(const db::Row& row) {
    auto optional_integer = [&](int column) {
        return row.is_null(column) ? nlohmann::json(nullptr) : nlohmann::json(row.integer(column));
    };
    return nlohmann::json{
        {"id", row.text(0)},
        {"startedAt", dates::format_instant(row.integer(1))},
        {"plannedDurationSec", row.integer(2)},
        {"taskId", row.is_null(3) ? nlohmann::json(nullptr) : nlohmann::json(row.text(3))},
        {"status", row.text(4)},
        {"endedAt",
         row.is_null(5) ? nlohmann::json(nullptr) : nlohmann::json(dates::format_instant(row.integer(5)))},
        {"actualDurationSec", optional_integer(6)},
    };
}

Outcome start_call(Context& context, const Request& request) {
    auto body = TRY(http::parse_json_object(request));
    http::FieldReader reader(body);
    auto planned = reader.integer("plannedDurationSec", "计划时长", 1, k_max_duration_sec);
    if (!planned.present())
        reader.fail("计划时长不能为空");
    auto task_id =
        reader.text("taskId", {.label = "关联任务", .max_chars = 64, .nullable = http::Nullable::yes});
    TRY(reader.result());
    std::int64_t now = context.now();
    return context.db.transaction([&](db::Connection& conn) -> Outcome {
        if (TRY(conn.query_one(std::string(k_select) + "AND status = 'running'", {request.user_id})))
            return std::unexpected(ApiError(409, "已有进行中的番茄钟"));
        std::optional<std::string> linked;
        if (task_id.has_value()) {
            if (!TRY(conn.query_one("SELECT 1 FROM tasks WHERE user_id = ? AND id = ?",
                                    {request.user_id, task_id.value})))
                return std::unexpected(ApiError(400, "关联的任务不存在"));
            linked = task_id.value;
        }
        std::string id = crypto::random_id();
        TRY(conn.execute(
            "INSERT INTO pomodoro_sessions(id, user_id, task_id, planned_duration_sec, status, started_at) "
            "VALUES (?, ?, ?, ?, 'running', ?)",
            {id, request.user_id, linked, planned.value, now}));
        auto row = TRY(conn.query_one(std::string(k_select) + "AND id = ?", {request.user_id, id}));
        return http::json_reply(201, session_json(*row));
    });
}

Outcome running_call(Context& context, const Request& request) {
    auto conn = context.db.lock();
    auto row = TRY(conn.query_one(std::string(k_select) + "AND status = 'running'", {request.user_id}));
    if (!row)
        return http::no_content();
    return http::json_reply(200, session_json(*row));
}

Outcome finish_call(Context& context, const Request& request) {
    auto body = TRY(http::parse_json_object(request));
    http::FieldReader reader(body);
    auto status = reader.required_text("status", {.label = "状态", .max_chars = 32});
    auto actual = reader.integer("actualDurationSec", "实际时长", 0, 2 * k_max_duration_sec);
    if (!actual.present())
        reader.fail("实际时长不能为空");
    if (status.has_value() && status.value != "completed" && status.value != "abandoned")
        reader.fail("状态只能是 completed 或 abandoned");
    TRY(reader.result());
    std::int64_t now = context.now();
    return context.db.transaction([&](db::Connection& conn) -> Outcome {
        auto session =
            TRY(conn.query_one(std::string(k_select) + "AND id = ?", {request.user_id, request.param(0)}));
        if (!session)
            return std::unexpected(ApiError(404, "番茄钟不存在"));
        if (session->text(4) != "running")
            return std::unexpected(ApiError(409, "番茄钟已结束"));
        TRY(conn.execute("UPDATE pomodoro_sessions SET status = ?, ended_at = ?, actual_duration_sec = ? "
                         "WHERE user_id = ? AND id = ?",
                         {status.value, now, actual.value, request.user_id, request.param(0)}));
        auto row =
            TRY(conn.query_one(std::string(k_select) + "AND id = ?", {request.user_id, request.param(0)}));
        return http::json_reply(200, session_json(*row));
    });
}

Outcome today_call(Context& context, const Request& request) {
    std::int64_t now = context.now();
    int offset = dates::local_offset_minutes(now);
    if (auto text = request.query_value("tzOffsetMinutes")) {
        int value = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (ec != std::errc() || end != text->data() + text->size() || value < -14 * 60 || value > 14 * 60)
            return std::unexpected(ApiError(400, "tzOffsetMinutes 超出范围"));
        offset = value;
    }
    std::int64_t day = dates::local_day(now, offset);
    std::int64_t start = dates::local_day_start(day, offset);
    std::int64_t end = dates::local_day_start(day + 1, offset);
    auto conn = context.db.lock();
    auto row = TRY(
        conn.query_one("SELECT COUNT(*), COALESCE(SUM(status = 'completed'), 0), "
                       "COALESCE(SUM(CASE WHEN status = 'completed' THEN actual_duration_sec ELSE 0 END), 0) "
                       "FROM pomodoro_sessions WHERE user_id = ? AND started_at >= ? AND started_at < ?",
                       {request.user_id, start, end}));
    return http::json_reply(200, nlohmann::json{
                                     {"started", row->integer(0)},
                                     {"completed", row->integer(1)},
                                     {"focusMinutes", row->integer(2) / 60},
                                 });
}

} // namespace

void add_pomodoro_routes(http::Router& router, Context& context) {
    using http::Access;
    using http::Method;
    auto bind = [&context](Outcome (*call)(Context&, const Request&)) {
        return http::bind_call(context, call);
    };
    router.add(Method::post, "/pomodoro/sessions", Access::signed_in, bind(start_call));
    router.add(Method::get, "/pomodoro/sessions/running", Access::signed_in, bind(running_call));
    router.add(Method::get, "/pomodoro/sessions/today", Access::signed_in, bind(today_call));
    router.add(Method::patch, "/pomodoro/sessions/:id", Access::signed_in, bind(finish_call));
}

} // namespace service::pomodoro
