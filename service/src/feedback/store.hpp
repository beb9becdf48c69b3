#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace service::feedback {

// Messages the user sent from `since` on.
std::expected<std::int64_t, std::string> count_feedback_since(db::Connection& conn, std::int64_t user_id,
                                                              std::int64_t since);
// Stores a message from the user and answers its number.
std::expected<std::int64_t, std::string> insert_feedback(db::Connection& conn, std::int64_t user_id,
                                                         const std::string& content,
                                                         const std::optional<std::string>& contact,
                                                         const std::optional<std::string>& platform,
                                                         std::int64_t now);

} // namespace service::feedback
