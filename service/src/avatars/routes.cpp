#include "avatars/routes.hpp"

#include "avatars/image_type.hpp"
#include "crypto/secrets.hpp"
#include "http/reply.hpp"

#include <nlohmann/json.hpp>

namespace service::avatars {
namespace {

using http::ApiError;
using http::Outcome;
using http::Request;

constexpr std::int64_t k_ticket_ttl_ms = 10 * 60 * 1000;

Outcome upload_url_call(Context& context, const Request& request) {
    std::string ticket = crypto::random_token();
    std::int64_t now = context.now();
    auto conn = context.db.lock();
    // Unused tickets of the user are dropped with every new one.
    TRY(conn.execute(
        "DELETE FROM avatar_uploads WHERE user_id = ? AND (uploaded_at IS NULL OR expires_at <= ?)",
        {request.user_id, now}));
    TRY(conn.execute("INSERT INTO avatar_uploads(ticket_hash, user_id, expires_at) VALUES (?, ?, ?)",
                     {crypto::hash_secret(ticket), request.user_id, now + k_ticket_ttl_ms}));
    return http::json_reply(200, nlohmann::json{
                                     {"uploadUrl", context.public_origin + "/v1/avatars/uploads/" + ticket},
                                     {"contentType", "image/png"},
                                     {"expiresIn", k_ticket_ttl_ms / 1000},
                                 });
}

Outcome upload_call(Context& context, const Request& request) {
    std::string claimed = request.header("content-type").value_or("");
    if (!claimed.starts_with("image/"))
        return std::unexpected(ApiError(415, "请上传图片文件"));
    if (request.body.size() > k_max_avatar_bytes)
        return std::unexpected(ApiError(413, "头像图片不能超过 5 MB"));
    auto type = sniff_image_type(request.body);
    if (!type)
        return std::unexpected(ApiError(415, "只支持 PNG、JPEG、GIF 或 WebP 图片"));
    std::int64_t now = context.now();
    auto conn = context.db.lock();
    std::string hash = crypto::hash_secret(request.param(0));
    auto ticket = TRY(
        conn.query_one("SELECT expires_at, uploaded_at FROM avatar_uploads WHERE ticket_hash = ?", {hash}));
    if (!ticket || ticket->integer(0) <= now)
        return std::unexpected(ApiError(403, "上传地址无效或已过期"));
    if (!ticket->is_null(1))
        return std::unexpected(ApiError(409, "上传地址已使用"));
    TRY(conn.execute(
        "UPDATE avatar_uploads SET content_type = ?, data = ?, uploaded_at = ? WHERE ticket_hash = ?",
        {*type, db::Blob{request.body}, now, hash}));
    return http::json_reply(200, nlohmann::json{{"ok", true}});
}

Outcome confirm_call(Context& context, const Request& request) {
    std::int64_t now = context.now();
    return context.db.transaction([&](db::Connection& conn) -> Outcome {
        auto upload = TRY(conn.query_one("SELECT ticket_hash, content_type, data FROM avatar_uploads "
                                         "WHERE user_id = ? AND uploaded_at IS NOT NULL "
                                         "ORDER BY uploaded_at DESC LIMIT 1",
                                         {request.user_id}));
        if (!upload)
            return std::unexpected(ApiError(400, "请先上传头像"));
        std::string id = crypto::random_id();
        TRY(conn.execute("DELETE FROM avatars WHERE user_id = ?", {request.user_id}));
        TRY(conn.execute(
            "INSERT INTO avatars(id, user_id, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)",
            {id, request.user_id, upload->text(1), db::Blob{upload->text(2)}, now}));
        TRY(conn.execute("UPDATE users SET avatar_id = ?, updated_at = ? WHERE id = ?",
                         {id, now, request.user_id}));
        TRY(conn.execute("DELETE FROM avatar_uploads WHERE user_id = ?", {request.user_id}));
        return http::json_reply(200,
                                nlohmann::json{{"avatarUrl", context.public_origin + "/v1/avatars/" + id}});
    });
}

Outcome picture_call(Context& context, const Request& request) {
    auto conn = context.db.lock();
    auto row = TRY(conn.query_one("SELECT content_type, data FROM avatars WHERE id = ?", {request.param(0)}));
    if (!row)
        return std::unexpected(ApiError(404, "头像不存在"));
    http::Reply reply;
    reply.content_type = row->text(0);
    reply.body = row->text(1);
    // A new picture gets a new address, so a picture never changes under its address.
    reply.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    reply.headers.emplace_back("Content-Security-Policy", "default-src 'none'");
    return reply;
}

} // namespace

void add_avatar_routes(http::Router& router, Context& context) {
    using http::Access;
    using http::Method;
    auto bind = [&context](Outcome (*call)(Context&, const Request&)) {
        return http::bind_call(context, call);
    };
    router.add(Method::post, "/auth/avatar/upload-url", Access::signed_in, bind(upload_url_call));
    router.add(Method::post, "/auth/avatar/confirm", Access::signed_in, bind(confirm_call));
    router.add(Method::put, "/avatars/uploads/:ticket", Access::open, bind(upload_call));
    router.add(Method::get, "/avatars/:id", Access::open, bind(picture_call));
}

} // namespace service::avatars
