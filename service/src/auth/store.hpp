#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Accounts, their sign-in sessions and their e-mail codes. Every function works inside the caller's
// connection (and transaction).
namespace service::auth {

// --- users

struct User {
    std::int64_t id = 0;
    std::string email;
    std::optional<std::string> password_hash;
    std::optional<std::string> phone;
    std::optional<std::string> avatar_id;
};

std::expected<std::optional<User>, std::string> find_user_by_id(db::Connection& conn, std::int64_t id);
std::expected<std::optional<User>, std::string> find_user_by_email(db::Connection& conn,
                                                                   const std::string& email);
// Adds an account (without password when `password_hash` is empty) and answers its id.
std::expected<std::int64_t, std::string> insert_user(db::Connection& conn, const std::string& email,
                                                     const std::optional<std::string>& password_hash,
                                                     std::int64_t now);
std::expected<void, std::string> set_password_hash(db::Connection& conn, std::int64_t user_id,
                                                   const std::string& password_hash, std::int64_t now);
std::expected<void, std::string> set_avatar(db::Connection& conn, std::int64_t user_id,
                                            const std::string& avatar_id, std::int64_t now);
// Removes the account with every row of it (all user tables cascade from users) and its e-mail codes.
std::expected<void, std::string> delete_user(db::Connection& conn, const User& user);

// --- e-mail codes, stored as hashes

struct CodeHistory {
    std::optional<std::int64_t> latest_at;
    std::int64_t count = 0;
};

struct OpenCode {
    std::int64_t id = 0;
    std::string code_hash;
    std::int64_t attempts = 0;
};

// The codes sent to the address for the purpose after `since`.
std::expected<CodeHistory, std::string> code_history(db::Connection& conn, const std::string& email,
                                                     const std::string& purpose, std::int64_t since);
// Stores a new code in place of the address's older ones for the purpose: those still open are used up, and
// those created at `forget_before` or earlier are dropped. Answers the new code's id.
std::expected<std::int64_t, std::string> replace_code(db::Connection& conn, const std::string& email,
                                                      const std::string& purpose,
                                                      const std::string& code_hash, std::int64_t now,
                                                      std::int64_t expires_at, std::int64_t forget_before);
// The newest code for the address and purpose that is neither used nor expired.
std::expected<std::optional<OpenCode>, std::string> newest_open_code(db::Connection& conn,
                                                                     const std::string& email,
                                                                     const std::string& purpose,
                                                                     std::int64_t now);
std::expected<void, std::string> count_wrong_attempt(db::Connection& conn, std::int64_t code_id);
std::expected<void, std::string> use_code(db::Connection& conn, std::int64_t code_id, std::int64_t now);
// Removes a code that never reached its address, so it does not count against the sending limits.
std::expected<void, std::string> withdraw_code(db::Connection& conn, std::int64_t code_id);

// --- bearer tokens
//
// Every token is random and stored only as its hash. A sign-in opens a session; refreshing replaces the
// session's refresh token (the old one stops working at once) and adds a new access token; signing out
// revokes the session with all of its tokens. A session ends k_session_lifetime_ms after its sign-in however
// often it is refreshed.

inline constexpr std::int64_t k_refresh_ttl_ms = 30LL * 24 * 3600 * 1000;
inline constexpr std::int64_t k_session_lifetime_ms = 90LL * 24 * 3600 * 1000;

struct TokenPair {
    std::string access_token;
    std::string refresh_token;
};

std::expected<TokenPair, std::string> open_session(db::Connection& conn, std::int64_t user_id,
                                                   std::int64_t now, std::int64_t access_ttl_ms);

struct Rotated {
    std::int64_t user_id;
    TokenPair tokens;
};

struct Replayed {
    std::int64_t user_id;
    std::int64_t session_id;
};

// Rotated, or Replayed when the token had already been rotated (the session is then revoked: either the
// client or a thief holds a copy), or nothing when the token is unknown, expired, or its session ended.
using Rotation = std::variant<std::monostate, Rotated, Replayed>;
std::expected<Rotation, std::string> rotate_refresh_token(db::Connection& conn,
                                                          std::string_view refresh_token, std::int64_t now,
                                                          std::int64_t access_ttl_ms);

struct Bearer {
    std::int64_t user_id;
    std::int64_t session_id;
};

// The user and session an access token belongs to, or nothing for an unknown, expired or revoked token.
std::expected<std::optional<Bearer>, std::string>
resolve_access_token(db::Connection& conn, std::string_view access_token, std::int64_t now);

// Revokes the session that a refresh token belongs to; unknown tokens are ignored.
std::expected<void, std::string> revoke_session(db::Connection& conn, std::string_view refresh_token,
                                                std::int64_t now);

// Revokes every session of the user except `keep_session_id` (0 keeps none): after a password change
// whoever signed in with the old password is signed out.
std::expected<void, std::string> revoke_other_sessions(db::Connection& conn, std::int64_t user_id,
                                                       std::int64_t keep_session_id, std::int64_t now);

} // namespace service::auth
