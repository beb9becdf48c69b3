#pragma once

#include "core/context.hpp"
#include "http/api_error.hpp"

#include <expected>
#include <string>
#include <string_view>

// Six-digit e-mail codes, stored as hashes keyed with the key beside the database. A code goes out by SMTP
// when a mail server is configured and to the log otherwise; it equals --dev-email-code when that is set.
namespace service::auth {

inline constexpr std::int64_t k_code_ttl_ms = 10 * 60 * 1000;
inline constexpr std::int64_t k_resend_interval_ms = 60 * 1000;
inline constexpr int k_codes_per_hour = 10;
inline constexpr int k_max_code_attempts = 5;

enum class CodePurpose { register_account, login, reset_password, delete_account };

std::string_view purpose_name(CodePurpose purpose);

// Creates and sends a code, refusing (429) when the address asked too recently or too often, and answering
// 503 when the mail server did not take it (the code is then withdrawn).
std::expected<void, http::ApiError> send_code(Context& context, const std::string& email,
                                              CodePurpose purpose);

// Uses up the newest code for the address and purpose. A wrong code counts as an attempt; after
// k_max_code_attempts wrong attempts the code is dead. Runs in its own transaction so attempts are kept.
std::expected<void, http::ApiError> consume_code(Context& context, const std::string& email,
                                                 CodePurpose purpose, std::string_view code);

} // namespace service::auth
