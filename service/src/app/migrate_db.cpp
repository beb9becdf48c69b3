/*
 * Runs the migrate-db command. It reads --from and --to, requires the source to be an existing
 * SQLite file and the target a PostgreSQL URL, copies with db::copy_database, and prints per-table
 * and total row counts. If a key file sits next to the source, the target is asked to adopt it for
 * e-mail codes. The exit status is 2 for bad usage, 1 for any failure and 0 on success.
 */
#include "app/migrate_db.hpp"

#include "crypto/key_file.hpp"
#include "db/copy.hpp"
#include "db/database.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

namespace service::app {
namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "tallyway-service migrate-db: %s\n", message.c_str());
    return 1;
}

} // namespace

int migrate_db(std::span<const std::string_view> args) {
    std::optional<db::Location> from, to;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Arguments come in flag/value pairs. An unknown flag, or a flag with no value after it,
        // prints the usage. A repeated flag keeps its last value.
        if ((args[i] != "--from" && args[i] != "--to") || i + 1 >= args.size()) {
            std::fprintf(stderr, "%.*s", static_cast<int>(k_migrate_db_usage.size()),
                         k_migrate_db_usage.data());
            return 2;
        }
        auto location = db::parse_location(args[i + 1]);
        if (!location)
            return fail(location.error());
        (args[i] == "--from" ? from : to) = *location;
        ++i;
    }
    if (!from || !to) {
        std::fprintf(stderr, "%.*s", static_cast<int>(k_migrate_db_usage.size()), k_migrate_db_usage.data());
        return 2;
    }
    if (from->is_postgres())
        return fail("--from wants the path of a SQLite database");
    if (!to->is_postgres())
        return fail("--to wants a postgres:// URL");
    // Opening a missing file would make an empty database and copy nothing.
    if (!std::filesystem::is_regular_file(from->path))
        return fail("no database file at " + from->path.string());

    auto source = db::Database::open(from->path, 1);
    if (!source)
        return fail(source.error());
    auto target = db::Database::open_postgres(to->url, 1);
    if (!target)
        return fail(target.error());
    auto copied = db::copy_database(**source, **target);
    if (!copied)
        return fail(copied.error());
    std::int64_t total = 0;
    for (const auto& table : *copied) {
        std::printf("%-20s %lld\n", table.name.c_str(), static_cast<long long>(table.rows));
        total += table.rows;
    }
    // E-mail codes sent before the move still check out afterwards.
    auto key_path = std::filesystem::path(from->path.string() + ".key");
    if (std::filesystem::exists(key_path)) {
        auto key = crypto::load_or_create_key(key_path);
        if (!key)
            return fail(key.error());
        auto adopted = db::adopt_key(**target, "email_codes", *key);
        if (!adopted)
            return fail(adopted.error());
        // adopt_key answered false, meaning the target keeps its own key. The migration still
        // succeeds, with a warning.
        if (!*adopted)
            std::fprintf(stderr,
                         "tallyway-service migrate-db: the target keeps its own e-mail code key; codes "
                         "sent before the move are void\n");
    }
    std::printf("copied %lld rows from %s to %s\n", static_cast<long long>(total), from->path.c_str(),
                db::printable(*to).c_str());
    return 0;
}

} // namespace service::app
