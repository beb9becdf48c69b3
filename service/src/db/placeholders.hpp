#pragma once

#include <string>
#include <string_view>

namespace service::db {

// The statement with SQLite's `?` and `?N` parameters written as PostgreSQL's `$N`. Text in quotes and
// comments is left as it stands.
std::string numbered_placeholders(std::string_view sql);

} // namespace service::db
