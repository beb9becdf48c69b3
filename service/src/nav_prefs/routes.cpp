#include "nav_prefs/routes.hpp"

#include "dates/iso8601.hpp"
#include "http/json_body.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace service::nav_prefs {
namespace {

using http::ApiError;
using http::Outcome;
using http::Request;

constexpr std::size_t k_max_keys = 32;
constexpr std::size_t k_max_key_chars = 32;

bool is_key(const std::string& key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::islower(c) || std::isdigit(c) || c == '_' || c == '-';
    });
}

nlohmann::json parse_list(const std::string& text) {
    nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    return list.is_array() ? list : nlohmann::json::array();
}

Outcome get_call(Context& context, const Request& request) {
    auto conn = context.db.lock();
    auto row = TRY(conn.query_one(
        "SELECT nav_order, hidden_keys, updated_at FROM nav_prefs WHERE user_id = ?", {request.user_id}));
    if (!row)
        return http::json_reply(200, nlohmann::json{{"navOrder", nullptr},
                                                    {"hiddenKeys", nlohmann::json::array()},
                                                    {"updatedAt", nullptr}});
    return http::json_reply(
        200, nlohmann::json{
                 {"navOrder", row->is_null(0) ? nlohmann::json(nullptr) : parse_list(row->text(0))},
                 {"hiddenKeys", parse_list(row->text(1))},
                 {"updatedAt", dates::format_instant(row->integer(2))},
             });
}

Outcome put_call(Context& context, const Request& request) {
    auto body = TRY(http::parse_json_object(request));
    http::FieldReader reader(body);
    auto order = reader.text_list("navOrder", "navOrder", k_max_keys, k_max_key_chars, http::Nullable::yes);
    auto hidden =
        reader.text_list("hiddenKeys", "hiddenKeys", k_max_keys, k_max_key_chars, http::Nullable::yes);
    for (const auto* list : {&order.value, &hidden.value}) {
        if (!std::all_of(list->begin(), list->end(), is_key))
            reader.fail("侧边栏设置格式不正确");
    }
    TRY(reader.result());
    std::optional<std::string> order_text;
    if (order.has_value())
        order_text = nlohmann::json(order.value).dump();
    std::string hidden_text = nlohmann::json(hidden.value).dump();
    std::int64_t now = context.now();
    {
        auto conn = context.db.lock();
        TRY(conn.execute(
            "INSERT INTO nav_prefs(user_id, nav_order, hidden_keys, updated_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(user_id) DO UPDATE SET nav_order = excluded.nav_order, "
            "hidden_keys = excluded.hidden_keys, updated_at = excluded.updated_at",
            {request.user_id, order_text, hidden_text, now}));
    }
    return get_call(context, request);
}

Outcome delete_call(Context& context, const Request& request) {
    auto conn = context.db.lock();
    TRY(conn.execute("DELETE FROM nav_prefs WHERE user_id = ?", {request.user_id}));
    return http::no_content();
}

} // namespace

void add_nav_prefs_routes(http::Router& router, Context& context) {
    using http::Access;
    using http::Method;
    auto bind = [&context](Outcome (*call)(Context&, const Request&)) {
        return http::bind_call(context, call);
    };
    router.add(Method::get, "/users/me/nav-prefs", Access::signed_in, bind(get_call));
    router.add(Method::put, "/users/me/nav-prefs", Access::signed_in, bind(put_call));
    router.add(Method::del, "/users/me/nav-prefs", Access::signed_in, bind(delete_call));
}

} // namespace service::nav_prefs
