#pragma once

#include "db/database.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace service::db {

// The key named `name` kept in a PostgreSQL database, stored as `fresh` by the first process that asks for
// it; every later process, on any machine, gets the same key.
std::expected<std::string, std::string> shared_key(Database& database, std::string_view name,
                                                   const std::string& fresh);

} // namespace service::db
