#include "auth/store.hpp"

#include "crypto/secrets.hpp"
#include "http/api_error.hpp"

namespace service::auth {
namespace {

User user_from_row(const db::Row& row) {
    return User{row.integer("id"), row.text("email"), row.optional_text("password_hash"),
                row.optional_text("phone"), row.optional_text("avatar_id")};
}

constexpr std::string_view k_user_columns = "SELECT id, email, password_hash, phone, avatar_id FROM users ";

std::expected<TokenPair, std::string> add_tokens(db::Connection& conn, std::int64_t session_id,
                                                 std::int64_t now, std::int64_t access_ttl_ms) {
    TokenPair pair{crypto::random_token(), crypto::random_token()};
    TRY(conn.execute("INSERT INTO access_tokens(token_hash, session_id, expires_at) VALUES (?, ?, ?)",
                     {crypto::hash_secret(pair.access_token), session_id, now + access_ttl_ms}));
    TRY(conn.execute("INSERT INTO refresh_tokens(token_hash, session_id, expires_at) VALUES (?, ?, ?)",
                     {crypto::hash_secret(pair.refresh_token), session_id, now + k_refresh_ttl_ms}));
    // Expired access tokens of this session are of no further use.
    TRY(conn.execute("DELETE FROM access_tokens WHERE session_id = ? AND expires_at <= ?",
                     {session_id, now}));
    return pair;
}

} // namespace

std::expected<std::optional<User>, std::string> find_user_by_id(db::Connection& conn, std::int64_t id) {
    auto row = TRY(conn.query_one(std::string(k_user_columns) + "WHERE id = ?", {id}));
    if (!row)
        return std::optional<User>{};
    return std::optional<User>(user_from_row(*row));
}

std::expected<std::optional<User>, std::string> find_user_by_email(db::Connection& conn,
                                                                   const std::string& email) {
    auto row = TRY(conn.query_one(std::string(k_user_columns) + "WHERE email = ?", {email}));
    if (!row)
        return std::optional<User>{};
    return std::optional<User>(user_from_row(*row));
}

std::expected<std::int64_t, std::string> insert_user(db::Connection& conn, const std::string& email,
                                                     const std::optional<std::string>& password_hash,
                                                     std::int64_t now) {
    TRY(conn.execute("INSERT INTO users(email, password_hash, created_at, updated_at) VALUES (?, ?, ?, ?)",
                     {email, password_hash, now, now}));
    return conn.last_insert_rowid();
}

std::expected<void, std::string> set_password_hash(db::Connection& conn, std::int64_t user_id,
                                                   const std::string& password_hash, std::int64_t now) {
    TRY(conn.execute("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?",
                     {password_hash, now, user_id}));
    return {};
}

std::expected<void, std::string> set_avatar(db::Connection& conn, std::int64_t user_id,
                                            const std::string& avatar_id, std::int64_t now) {
    TRY(conn.execute("UPDATE users SET avatar_id = ?, updated_at = ? WHERE id = ?",
                     {avatar_id, now, user_id}));
    return {};
}

std::expected<void, std::string> delete_user(db::Connection& conn, const User& user) {
    TRY(conn.execute("DELETE FROM users WHERE id = ?", {user.id}));
    TRY(conn.execute("DELETE FROM email_codes WHERE email = ?", {user.email}));
    return {};
}

std::expected<CodeHistory, std::string> code_history(db::Connection& conn, const std::string& email,
                                                     const std::string& purpose, std::int64_t since) {
    auto row = TRY(conn.query_one("SELECT MAX(created_at) AS latest_at, COUNT(*) AS count FROM email_codes "
                                  "WHERE email = ? AND purpose = ? AND created_at > ?",
                                  {email, purpose, since}));
    if (!row)
        return CodeHistory{};
    return CodeHistory{row->optional_integer("latest_at"), row->integer("count")};
}

std::expected<void, std::string> replace_code(db::Connection& conn, const std::string& email,
                                              const std::string& purpose, const std::string& code_hash,
                                              std::int64_t now, std::int64_t expires_at,
                                              std::int64_t forget_before) {
    TRY(conn.execute("DELETE FROM email_codes WHERE email = ? AND purpose = ? AND created_at <= ?",
                     {email, purpose, forget_before}));
    TRY(conn.execute("UPDATE email_codes SET used_at = ? WHERE email = ? AND purpose = ? AND used_at IS NULL",
                     {now, email, purpose}));
    TRY(conn.execute("INSERT INTO email_codes(email, purpose, code_hash, created_at, expires_at) "
                     "VALUES (?, ?, ?, ?, ?)",
                     {email, purpose, code_hash, now, expires_at}));
    return {};
}

std::expected<std::optional<OpenCode>, std::string> newest_open_code(db::Connection& conn,
                                                                     const std::string& email,
                                                                     const std::string& purpose,
                                                                     std::int64_t now) {
    auto row =
        TRY(conn.query_one("SELECT id, code_hash, attempts FROM email_codes WHERE email = ? AND purpose = ? "
                           "AND used_at IS NULL AND expires_at > ? ORDER BY created_at DESC, id DESC LIMIT 1",
                           {email, purpose, now}));
    if (!row)
        return std::optional<OpenCode>{};
    return std::optional(OpenCode{row->integer("id"), row->text("code_hash"), row->integer("attempts")});
}

std::expected<void, std::string> count_wrong_attempt(db::Connection& conn, std::int64_t code_id) {
    TRY(conn.execute("UPDATE email_codes SET attempts = attempts + 1 WHERE id = ?", {code_id}));
    return {};
}

std::expected<void, std::string> use_code(db::Connection& conn, std::int64_t code_id, std::int64_t now) {
    TRY(conn.execute("UPDATE email_codes SET used_at = ? WHERE id = ?", {now, code_id}));
    return {};
}

std::expected<TokenPair, std::string> open_session(db::Connection& conn, std::int64_t user_id,
                                                   std::int64_t now, std::int64_t access_ttl_ms) {
    // Signed-out and lapsed sessions of the user are dropped as a new one opens, so they do not pile up.
    TRY(conn.execute(
        "DELETE FROM sessions WHERE user_id = ?1 AND (revoked_at IS NOT NULL OR NOT EXISTS "
        "(SELECT 1 FROM refresh_tokens r WHERE r.session_id = sessions.id AND r.expires_at > ?2))",
        {user_id, now}));
    TRY(conn.execute("INSERT INTO sessions(user_id, created_at) VALUES (?, ?)", {user_id, now}));
    return add_tokens(conn, conn.last_insert_rowid(), now, access_ttl_ms);
}

std::expected<std::optional<Rotated>, std::string> rotate_refresh_token(db::Connection& conn,
                                                                        std::string_view refresh_token,
                                                                        std::int64_t now,
                                                                        std::int64_t access_ttl_ms) {
    std::string hash = crypto::hash_secret(refresh_token);
    auto row = TRY(
        conn.query_one("SELECT s.id, s.user_id FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
                       "WHERE r.token_hash = ? AND r.expires_at > ? AND s.revoked_at IS NULL",
                       {hash, now}));
    if (!row)
        return std::optional<Rotated>{};
    std::int64_t session_id = row->integer("id");
    TRY(conn.execute("DELETE FROM refresh_tokens WHERE token_hash = ?", {hash}));
    auto tokens = TRY(add_tokens(conn, session_id, now, access_ttl_ms));
    return std::optional<Rotated>(Rotated{row->integer("user_id"), std::move(tokens)});
}

std::expected<std::optional<std::int64_t>, std::string>
resolve_access_token(db::Connection& conn, std::string_view access_token, std::int64_t now) {
    auto row =
        TRY(conn.query_one("SELECT s.user_id FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
                           "WHERE a.token_hash = ? AND a.expires_at > ? AND s.revoked_at IS NULL",
                           {crypto::hash_secret(access_token), now}));
    if (!row)
        return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(row->integer("user_id"));
}

std::expected<void, std::string> revoke_session(db::Connection& conn, std::string_view refresh_token,
                                                std::int64_t now) {
    auto row = TRY(conn.query_one("SELECT session_id FROM refresh_tokens WHERE token_hash = ?",
                                  {crypto::hash_secret(refresh_token)}));
    if (!row)
        return {};
    std::int64_t session_id = row->integer("session_id");
    TRY(conn.execute("UPDATE sessions SET revoked_at = ? WHERE id = ?", {now, session_id}));
    TRY(conn.execute("DELETE FROM refresh_tokens WHERE session_id = ?", {session_id}));
    TRY(conn.execute("DELETE FROM access_tokens WHERE session_id = ?", {session_id}));
    return {};
}

} // namespace service::auth
