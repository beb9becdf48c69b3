#pragma once

#include "db/database.hpp"

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace service::db {

// One connection to the database server or file, behind the backend-neutral Connection.
struct Handle {
    virtual ~Handle() = default;

    // Runs one statement with `?` (or `?N`) parameters; `changes` receives the number of rows it changed.
    virtual std::expected<Rows, std::string> run(std::string_view sql, std::span<const Param> params,
                                                 int& changes) = 0;
    // Runs several statements without parameters.
    virtual std::expected<void, std::string> execute_script(std::string_view sql) = 0;
    // Whether the statement changes data; a reading connection hands over to the writer before it runs one.
    virtual std::expected<bool, std::string> writes(std::string_view sql) = 0;
    // Whether the last failure was a conflict with another transaction that a fresh attempt may not meet.
    virtual bool conflicted() const { return false; }
    virtual void clear_conflict() {}
};

std::expected<std::unique_ptr<Handle>, std::string> open_sqlite(const std::filesystem::path& path,
                                                                bool read_only);
std::expected<std::unique_ptr<Handle>, std::string> open_postgres_handle(const std::string& url);

} // namespace service::db
