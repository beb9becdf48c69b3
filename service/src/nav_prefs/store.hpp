#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

// The user's sidebar settings, kept as the JSON texts of two key lists.
namespace service::nav_prefs {

struct NavPrefs {
    std::optional<std::string> nav_order; // JSON array text; none keeps the default order
    std::string hidden_keys;              // JSON array text
    std::int64_t updated_at = 0;
};

std::expected<std::optional<NavPrefs>, std::string> find_prefs(db::Connection& conn, std::int64_t user_id);
std::expected<void, std::string> save_prefs(db::Connection& conn, std::int64_t user_id,
                                            const NavPrefs& prefs);
std::expected<void, std::string> delete_prefs(db::Connection& conn, std::int64_t user_id);

} // namespace service::nav_prefs
