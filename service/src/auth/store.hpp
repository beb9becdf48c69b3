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
// Counts an attempt at the code before it is compared, unless `max_attempts` have been made or the code is
// used: answers whether it was counted. One statement, so parallel guesses in several processes are held to
// the same number as sequential ones.
std::expected<bool, std::string> claim_code_attempt(db::Connection& conn, std::int64_t code_id,
                                                    std::int64_t max_attempts);
// Marks the code used; false when another request used it first.
std::expected<bool, std::string> use_code(db::Connection& conn, std::int64_t code_id, std::int64_t now);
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

// --- the sign-in back-off, shared by every process on the database

// Takes a slot for an attempt starting at `now` among the first `limit` slots: one whose attempt started at
// `free_since` or earlier (or was released), else a new one while fewer than `limit` exist. Nothing when
// every slot is taken, or when another process took the chosen slot first.
std::expected<std::optional<std::int64_t>, std::string>
claim_sign_in_slot(db::Connection& conn, std::int64_t limit, std::int64_t free_since, std::int64_t now);

struct TakenSlots {
    std::int64_t count = 0;
    std::optional<std::int64_t> earliest_start;
};

// The slots among the first `limit` whose attempts started after `free_since`.
std::expected<TakenSlots, std::string> taken_sign_in_slots(db::Connection& conn, std::int64_t limit,
                                                           std::int64_t free_since);
// Frees the slot, unless another attempt has taken it since.
std::expected<void, std::string> release_sign_in_slot(db::Connection& conn, std::int64_t slot,
                                                      std::int64_t started_at);

// How a wrong password changes an account's record: from `free_failures` failures on, each one blocks the
// account for `next_delay_ms`, which then doubles up to `max_delay_ms`.
struct FailureRule {
    std::int64_t free_failures;
    std::int64_t first_delay_ms;
    std::int64_t max_delay_ms;
};

// Counts a failure for the account at `now`, in one statement, unless the account is blocked at `now`;
// answers whether it was counted.
std::expected<bool, std::string> count_sign_in_failure(db::Connection& conn, const std::string& account,
                                                       const FailureRule& rule, std::int64_t now);
// Until when the account is blocked (0: it is not).
std::expected<std::int64_t, std::string> sign_in_blocked_until(db::Connection& conn,
                                                               const std::string& account);
std::expected<void, std::string> forget_sign_in_failures(db::Connection& conn, const std::string& account);
// Drops the records whose last failure was at `before` or earlier and that block nothing any more.
std::expected<void, std::string> purge_sign_in_failures(db::Connection& conn, std::int64_t before,
                                                        std::int64_t now);

} // namespace service::auth
