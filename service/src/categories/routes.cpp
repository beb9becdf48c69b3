#include "categories/routes.hpp"

#include "crypto/secrets.hpp"
#include "http/json_body.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

namespace service::categories {
namespace {

using http::ApiError;
using http::Outcome;
using http::Request;

constexpr http::TextRule k_name_rule{.label = "标签名称", .max_chars = 50, .blank = http::Blank::refused};
constexpr http::TextRule k_color_rule{.label = "颜色", .max_chars = 7, .nullable = http::Nullable::yes};
const ApiError k_not_found(404, "标签不存在");
const ApiError k_duplicate(409, "标签名称已存在");

bool is_color(const std::string& text) {
    return text.size() == 7 && text[0] == '#' &&
           std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

nlohmann::json category_json(const db::Row& row) {
    return nlohmann::json{{"id", row.text(0)},
                          {"name", row.text(1)},
                          {"color", row.is_null(2) ? nlohmann::json(nullptr) : nlohmann::json(row.text(2))}};
}

constexpr const char* k_select = "SELECT id, name, color FROM categories WHERE user_id = ? ";

// The user's category with this id; 404 when there is none.
std::expected<db::Row, ApiError> existing_category(db::Connection& conn, std::int64_t user_id,
                                                   const std::string& id) {
    auto row = TRY(conn.query_one(std::string(k_select) + "AND id = ?", {user_id, id}));
    if (!row)
        return std::unexpected(k_not_found);
    return std::move(*row);
}

std::expected<nlohmann::json, std::string> list_json(db::Connection& conn, std::int64_t user_id) {
    auto rows = TRY(conn.query(std::string(k_select) + "ORDER BY position, created_at, id", {user_id}));
    nlohmann::json list = nlohmann::json::array();
    for (const auto& row : rows)
        list.push_back(category_json(row));
    return list;
}

// Name (trimmed) and colour (upper-case, or null) as read from a body.
struct CategoryFields {
    std::optional<std::string> name;
    std::optional<std::optional<std::string>> color;
};

std::expected<CategoryFields, ApiError> read_fields(const nlohmann::json& body, bool name_required) {
    http::FieldReader reader(body);
    auto name = name_required ? reader.required_text("name", k_name_rule) : reader.text("name", k_name_rule);
    auto color = reader.text("color", k_color_rule);
    if (color.has_value() && !is_color(color.value))
        reader.fail("颜色格式无效");
    TRY(reader.result());
    CategoryFields fields;
    if (name.has_value())
        fields.name = http::trim(name.value);
    if (color.present())
        fields.color = color.has_value() ? std::optional(upper(color.value)) : std::nullopt;
    return fields;
}

std::expected<bool, std::string> name_taken(db::Connection& conn, std::int64_t user_id,
                                            const std::string& name, const std::string& except_id) {
    auto row = TRY(conn.query_one("SELECT 1 FROM categories WHERE user_id = ? AND name = ? AND id != ?",
                                  {user_id, name, except_id}));
    return row.has_value();
}

Outcome list_call(Context& context, const Request& request) {
    auto conn = context.db.lock();
    return http::json_reply(200, TRY(list_json(conn, request.user_id)));
}

Outcome create_call(Context& context, const Request& request) {
    auto body = TRY(http::parse_json_object(request));
    auto fields = TRY(read_fields(body, true));
    std::int64_t now = context.now();
    return context.db.transaction([&](db::Connection& conn) -> Outcome {
        if (TRY(name_taken(conn, request.user_id, *fields.name, "")))
            return std::unexpected(k_duplicate);
        auto last = TRY(conn.query_one("SELECT COALESCE(MAX(position), -1) FROM categories WHERE user_id = ?",
                                       {request.user_id}));
        std::string id = crypto::random_id();
        TRY(conn.execute("INSERT INTO categories(id, user_id, name, color, position, created_at) VALUES (?, "
                         "?, ?, ?, ?, ?)",
                         {id, request.user_id, *fields.name, fields.color.value_or(std::nullopt),
                          last->integer(0) + 1, now}));
        auto row = TRY(conn.query_one(std::string(k_select) + "AND id = ?", {request.user_id, id}));
        return http::json_reply(201, category_json(*row));
    });
}

Outcome patch_call(Context& context, const Request& request) {
    auto body = TRY(http::parse_json_object(request));
    auto fields = TRY(read_fields(body, false));
    const std::string& id = request.param(0);
    std::int64_t now = context.now();
    return context.db.transaction([&](db::Connection& conn) -> Outcome {
        const auto existing = TRY(existing_category(conn, request.user_id, id));
        if (fields.name && *fields.name != existing.text(1)) {
            if (TRY(name_taken(conn, request.user_id, *fields.name, id)))
                return std::unexpected(k_duplicate);
            TRY(conn.execute("UPDATE categories SET name = ? WHERE user_id = ? AND id = ?",
                             {*fields.name, request.user_id, id}));
            TRY(conn.execute(
                "UPDATE tasks SET category = ?, updated_at = ? WHERE user_id = ? AND category = ?",
                {*fields.name, now, request.user_id, existing.text(1)}));
        }
        if (fields.color)
            TRY(conn.execute("UPDATE categories SET color = ? WHERE user_id = ? AND id = ?",
                             {*fields.color, request.user_id, id}));
        return http::json_reply(200, category_json(TRY(existing_category(conn, request.user_id, id))));
    });
}

Outcome delete_call(Context& context, const Request& request) {
    const std::string& id = request.param(0);
    std::int64_t now = context.now();
    return context.db.transaction([&](db::Connection& conn) -> Outcome {
        const auto existing = TRY(existing_category(conn, request.user_id, id));
        TRY(conn.execute("DELETE FROM categories WHERE user_id = ? AND id = ?", {request.user_id, id}));
        TRY(conn.execute(
            "UPDATE tasks SET category = NULL, updated_at = ? WHERE user_id = ? AND category = ?",
            {now, request.user_id, existing.text(1)}));
        return http::no_content();
    });
}

Outcome reorder_call(Context& context, const Request& request) {
    auto body = TRY(http::parse_json_object(request));
    http::FieldReader reader(body);
    auto ids = reader.text_list("ids", "ids", 1000, 64);
    if (!ids.present())
        reader.fail("ids 不能为空");
    TRY(reader.result());
    return context.db.transaction([&](db::Connection& conn) -> Outcome {
        auto rows = TRY(conn.query("SELECT id FROM categories WHERE user_id = ?", {request.user_id}));
        std::set<std::string> mine;
        for (const auto& row : rows)
            mine.insert(row.text(0));
        std::set<std::string> sent(ids.value.begin(), ids.value.end());
        if (sent.size() != ids.value.size() || sent != mine)
            return std::unexpected(ApiError(400, "标签列表已变化，请刷新后重试"));
        for (std::size_t position = 0; position < ids.value.size(); ++position)
            TRY(conn.execute("UPDATE categories SET position = ? WHERE user_id = ? AND id = ?",
                             {static_cast<std::int64_t>(position), request.user_id, ids.value[position]}));
        return http::json_reply(200, TRY(list_json(conn, request.user_id)));
    });
}

} // namespace

void add_category_routes(http::Router& router, Context& context) {
    using http::Access;
    using http::Method;
    auto bind = [&context](Outcome (*call)(Context&, const Request&)) {
        return http::bind_call(context, call);
    };
    router.add(Method::get, "/categories", Access::signed_in, bind(list_call));
    router.add(Method::post, "/categories", Access::signed_in, bind(create_call));
    router.add(Method::put, "/categories/reorder", Access::signed_in, bind(reorder_call));
    router.add(Method::patch, "/categories/:id", Access::signed_in, bind(patch_call));
    router.add(Method::del, "/categories/:id", Access::signed_in, bind(delete_call));
}

} // namespace service::categories
