#pragma once

#include <span>
#include <string_view>

namespace service::app {

inline constexpr std::string_view k_migrate_db_usage =
    "usage: tallyway-service migrate-db --from PATH --to postgres://...\n"
    "  copies a SQLite database into an empty PostgreSQL database (stop the service on PATH first)\n";

// `tallyway-service migrate-db ...` (the arguments after the command): answers the exit status.
int migrate_db(std::span<const std::string_view> args);

} // namespace service::app
