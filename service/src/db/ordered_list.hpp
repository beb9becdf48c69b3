#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

// Lists a user keeps in an order of their own: rows with a `position` among the user's rows of one table.
namespace service::db {

enum class OrderedTable { categories, thought_tags, mottos };

// The position after the user's last row, for a row added at the end.
std::expected<std::int64_t, std::string> next_position(Connection& conn, OrderedTable table,
                                                       std::int64_t user_id);

// Puts the user's rows in the order of `ids`. Answers false and changes nothing unless `ids` names each of
// the user's rows exactly once: a stale list from another window must not drop or invent rows.
std::expected<bool, std::string> reorder(Connection& conn, OrderedTable table, std::int64_t user_id,
                                         const std::vector<std::string>& ids);

} // namespace service::db
