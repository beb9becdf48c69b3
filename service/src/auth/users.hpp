#pragma once

#include "auth/store.hpp"
#include "core/context.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace service::auth {

// Addresses are compared and stored trimmed and in lower case.
std::string normalize_email(std::string_view email);
bool is_valid_email(std::string_view normalized);

inline constexpr std::size_t k_min_password_chars = 8;
inline constexpr std::size_t k_max_password_chars = 128;
// The Chinese text for a password that breaks the length rule, or nothing when it is fine.
std::optional<std::string> password_problem(std::string_view password);

// The profile as the client reads it: id, email, phone, hasPassword, avatarUrl.
nlohmann::json user_json(const User& user, const Context& context);

} // namespace service::auth
