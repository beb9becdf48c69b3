#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// Bearer tokens. Every token is random and stored only as its hash. A sign-in opens a session; refreshing
// replaces the session's refresh token (the old one stops working at once) and adds a new access token;
// signing out revokes the session with all of its tokens.
namespace service::auth {

inline constexpr std::int64_t k_refresh_ttl_ms = 30LL * 24 * 3600 * 1000;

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

// Nothing when the refresh token is unknown, already used, expired, or its session was revoked.
std::expected<std::optional<Rotated>, std::string> rotate_refresh_token(db::Connection& conn,
                                                                        std::string_view refresh_token,
                                                                        std::int64_t now,
                                                                        std::int64_t access_ttl_ms);

// The user an access token belongs to, or nothing for an unknown, expired or revoked token.
std::expected<std::optional<std::int64_t>, std::string>
resolve_access_token(db::Connection& conn, std::string_view access_token, std::int64_t now);

// Revokes the session that a refresh token belongs to; unknown tokens are ignored.
std::expected<void, std::string> revoke_session(db::Connection& conn, std::string_view refresh_token,
                                                std::int64_t now);

} // namespace service::auth
