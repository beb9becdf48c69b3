#include "db/database.hpp"

#include "db/schema.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <system_error>

namespace service::db {
namespace {

std::string sqlite_error(sqlite3* handle, std::string_view what) {
    return std::string(what) + ": " + sqlite3_errmsg(handle);
}

} // namespace

const Row::Value& Row::value(std::string_view column) const {
    for (std::size_t index = 0; index < m_names->size(); ++index) {
        if ((*m_names)[index] == column)
            return m_values.at(index);
    }
    throw std::out_of_range("the statement has no column " + std::string(column));
}

bool Row::is_null(std::string_view column) const {
    return std::holds_alternative<std::monostate>(value(column));
}

std::int64_t Row::integer(std::string_view column) const {
    const auto& found = value(column);
    if (auto* number = std::get_if<std::int64_t>(&found))
        return *number;
    if (auto* real = std::get_if<double>(&found))
        return static_cast<std::int64_t>(*real);
    return 0;
}

std::string Row::text(std::string_view column) const {
    const auto& found = value(column);
    if (auto* text = std::get_if<std::string>(&found))
        return *text;
    if (auto* number = std::get_if<std::int64_t>(&found))
        return std::to_string(*number);
    return {};
}

std::optional<std::string> Row::optional_text(std::string_view column) const {
    if (is_null(column))
        return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> Row::optional_integer(std::string_view column) const {
    if (is_null(column))
        return std::nullopt;
    return integer(column);
}

std::expected<sqlite3_stmt*, std::string> Connection::prepare(std::string_view sql,
                                                              std::initializer_list<Param> params) {
    std::string key(sql);
    sqlite3_stmt* statement = nullptr;
    if (auto found = m_cache.find(key); found != m_cache.end()) {
        statement = found->second;
    } else {
        if (sqlite3_prepare_v2(m_handle, key.c_str(), static_cast<int>(key.size()), &statement, nullptr) !=
            SQLITE_OK)
            return std::unexpected(sqlite_error(m_handle, "preparing statement failed"));
        m_cache.emplace(std::move(key), statement);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    int index = 1;
    for (const Param& param : params) {
        int rc = SQLITE_OK;
        const auto& value = param.value();
        if (std::holds_alternative<std::monostate>(value)) {
            rc = sqlite3_bind_null(statement, index);
        } else if (auto* number = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *number);
        } else if (auto* text = std::get_if<std::string>(&value)) {
            rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                   SQLITE_TRANSIENT);
        } else if (auto* blob = std::get_if<Blob>(&value)) {
            rc = sqlite3_bind_blob(statement, index, blob->bytes.data(), static_cast<int>(blob->bytes.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return std::unexpected(sqlite_error(m_handle, "binding parameter failed"));
        ++index;
    }
    return statement;
}

std::expected<Rows, std::string> Connection::run(std::string_view sql, std::initializer_list<Param> params) {
    auto prepared = prepare(sql, params);
    if (!prepared)
        return std::unexpected(prepared.error());
    sqlite3_stmt* statement = *prepared;
    Rows rows;
    const int columns = sqlite3_column_count(statement);
    auto names = std::make_shared<std::vector<std::string>>();
    for (int column = 0; column < columns; ++column)
        names->emplace_back(sqlite3_column_name(statement, column));
    for (;;) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            std::string message = sqlite_error(m_handle, "running statement failed");
            sqlite3_reset(statement);
            return std::unexpected(message);
        }
        std::vector<Row::Value> values;
        values.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
                break;
            case SQLITE_FLOAT:
                values.emplace_back(sqlite3_column_double(statement, column));
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void* bytes = sqlite3_column_blob(statement, column);
                int size = sqlite3_column_bytes(statement, column);
                values.emplace_back(std::string(static_cast<const char*>(bytes), bytes ? size : 0));
                break;
            }
            default:
                values.emplace_back(std::monostate{});
            }
        }
        rows.emplace_back(names, std::move(values));
    }
    sqlite3_reset(statement);
    return rows;
}

std::expected<Rows, std::string> Connection::query(std::string_view sql,
                                                   std::initializer_list<Param> params) {
    return run(sql, params);
}

std::expected<std::optional<Row>, std::string> Connection::query_one(std::string_view sql,
                                                                     std::initializer_list<Param> params) {
    auto rows = run(sql, params);
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty())
        return std::optional<Row>{};
    return std::optional<Row>(std::move(rows->front()));
}

std::expected<int, std::string> Connection::execute(std::string_view sql,
                                                    std::initializer_list<Param> params) {
    auto rows = run(sql, params);
    if (!rows)
        return std::unexpected(rows.error());
    return sqlite3_changes(m_handle);
}

std::expected<void, std::string> Connection::execute_script(std::string_view sql) {
    char* message = nullptr;
    std::string text(sql);
    if (sqlite3_exec(m_handle, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = std::string("running script failed: ") + (message ? message : "unknown error");
        sqlite3_free(message);
        return std::unexpected(error);
    }
    return {};
}

std::int64_t Connection::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(m_handle);
}

std::expected<std::unique_ptr<Database>, std::string> Database::open(const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return std::unexpected("creating database folder " + path.parent_path().string() +
                                   " failed: " + ec.message());
    }
    sqlite3* handle = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
        std::string message = "opening database " + path.string() +
                              " failed: " + (handle ? sqlite3_errmsg(handle) : "out of memory");
        sqlite3_close(handle);
        return std::unexpected(message);
    }
    std::unique_ptr<Database> database(new Database(handle));
    sqlite3_busy_timeout(handle, 5000);
    {
        Connection connection = database->lock();
        if (auto pragmas = connection.execute_script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; "
                                                     "PRAGMA synchronous=NORMAL;");
            !pragmas)
            return std::unexpected(pragmas.error());
        if (auto migrated = migrate(connection); !migrated)
            return std::unexpected("migrating " + path.string() + " failed: " + migrated.error());
    }
    return database;
}

Database::~Database() {
    for (auto& [sql, statement] : m_cache)
        sqlite3_finalize(statement);
    sqlite3_close(m_handle);
}

Connection Database::lock() {
    return Connection(m_handle, m_cache, std::unique_lock(m_mutex));
}

} // namespace service::db
