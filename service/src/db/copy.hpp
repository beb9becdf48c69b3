#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace service::db {

struct CopiedTable {
    std::string name;
    std::int64_t rows = 0;
};

// Copies every table of the SQLite database `from` into the PostgreSQL database `to`, parents before the
// tables that reference them, in one transaction on each side: either all of it arrives or none. Identity
// columns continue after the copied ids. Refuses a target that holds any rows, so nothing is merged or
// overwritten.
std::expected<std::vector<CopiedTable>, std::string> copy_database(Database& from, Database& to);

// Stores `key` as the shared key `name` of a PostgreSQL database; answers false when it has one already.
std::expected<bool, std::string> adopt_key(Database& to, std::string_view name, const std::string& key);

} // namespace service::db
