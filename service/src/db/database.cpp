#include "db/database.hpp"

#include "db/schema.hpp"

#include <sqlite3.h>

#include <tallyway/expected_try.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace service::db {

// One SQLite connection with its prepared statements.
struct Handle {
    sqlite3* db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache;

    ~Handle() {
        for (auto& [sql, statement] : cache)
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

namespace {

thread_local bool t_read_only = false;

std::string sqlite_error(sqlite3* handle, std::string_view what) {
    return std::string(what) + ": " + sqlite3_errmsg(handle);
}

std::expected<std::unique_ptr<Handle>, std::string> open_handle(const std::filesystem::path& path) {
    auto handle = std::make_unique<Handle>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &handle->db, flags, nullptr) != SQLITE_OK)
        return std::unexpected("opening database " + path.string() +
                               " failed: " + (handle->db ? sqlite3_errmsg(handle->db) : "out of memory"));
    // Only a checkpoint or a recovery makes a WAL connection wait, and briefly.
    sqlite3_busy_timeout(handle->db, 5000);
    return handle;
}

// Creates the missing folders on the way to `folder`, each readable by the owner only.
std::expected<void, std::string> create_private_folders(const std::filesystem::path& folder) {
    if (folder.empty() || std::filesystem::exists(folder))
        return {};
    TRY(create_private_folders(folder.parent_path()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("creating database folder " + folder.string() +
                               " failed: " + std::strerror(errno));
    return {};
}

// The database holds password hashes and sessions: it and the write-ahead files SQLite keeps beside it are
// the owner's only. SQLite gives those files the mode of the database file, so a file made 0600 before
// SQLite opens it keeps them private too; files left by an older build are tightened.
std::expected<void, std::string> make_files_private(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected("opening database " + path.string() + " failed: " + std::strerror(errno));
    int changed = ::fchmod(fd, 0600);
    ::close(fd);
    if (changed != 0)
        return std::unexpected("making database " + path.string() +
                               " private failed: " + std::strerror(errno));
    for (const char* suffix : {"-wal", "-shm"}) {
        std::string companion = path.string() + suffix;
        if (::chmod(companion.c_str(), 0600) != 0 && errno != ENOENT)
            return std::unexpected("making " + companion + " private failed: " + std::strerror(errno));
    }
    return {};
}

} // namespace

ReadOnlyScope::ReadOnlyScope() : m_previous(t_read_only) {
    t_read_only = true;
}

ReadOnlyScope::~ReadOnlyScope() {
    t_read_only = m_previous;
}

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

Connection::Connection(Connection&& other) noexcept
    : m_database(other.m_database), m_handle(other.m_handle), m_writer_lock(std::move(other.m_writer_lock)) {
    other.m_handle = nullptr;
}

Connection::~Connection() {
    if (m_handle && is_reader())
        m_database->return_reader(*m_handle);
}

void Connection::move_to_writer() {
    m_database->return_reader(*m_handle);
    m_handle = nullptr;
    m_writer_lock = std::unique_lock(m_database->m_writer_mutex);
    m_handle = m_database->m_writer.get();
}

std::expected<sqlite3_stmt*, std::string> Connection::prepare(std::string_view sql,
                                                              std::initializer_list<Param> params) {
    std::string key(sql);
    sqlite3_stmt* statement = nullptr;
    for (;;) {
        auto& cache = m_handle->cache;
        if (auto found = cache.find(key); found != cache.end()) {
            statement = found->second;
        } else {
            if (sqlite3_prepare_v2(m_handle->db, key.c_str(), static_cast<int>(key.size()), &statement,
                                   nullptr) != SQLITE_OK)
                return std::unexpected(sqlite_error(m_handle->db, "preparing statement failed"));
            cache.emplace(key, statement);
        }
        if (!is_reader() || sqlite3_stmt_readonly(statement))
            break;
        move_to_writer();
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
            return std::unexpected(sqlite_error(m_handle->db, "binding parameter failed"));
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
            std::string message = sqlite_error(m_handle->db, "running statement failed");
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
    return sqlite3_changes(m_handle->db);
}

std::expected<void, std::string> Connection::execute_script(std::string_view sql) {
    if (is_reader())
        move_to_writer(); // scripts are schema changes
    char* message = nullptr;
    std::string text(sql);
    if (sqlite3_exec(m_handle->db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = std::string("running script failed: ") + (message ? message : "unknown error");
        sqlite3_free(message);
        return std::unexpected(error);
    }
    return {};
}

std::int64_t Connection::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(m_handle->db);
}

Database::Database() = default;

std::expected<std::unique_ptr<Database>, std::string> Database::open(const std::filesystem::path& path,
                                                                     std::size_t readers) {
    TRY(create_private_folders(path.parent_path()));
    TRY(make_files_private(path));
    std::unique_ptr<Database> database(new Database());
    database->m_writer = TRY(open_handle(path));
    {
        Connection connection = database->writer();
        // NORMAL is durable in WAL mode against a crash of the process; only a power cut can lose the last
        // commits, never corrupt the file.
        if (auto pragmas = connection.execute_script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; "
                                                     "PRAGMA synchronous=NORMAL;");
            !pragmas)
            return std::unexpected(pragmas.error());
        if (auto migrated = migrate(connection); !migrated)
            return std::unexpected("migrating " + path.string() + " failed: " + migrated.error());
    }
    for (std::size_t i = 0; i < std::max<std::size_t>(readers, 1); ++i) {
        auto reader = TRY(open_handle(path));
        if (sqlite3_exec(reader->db, "PRAGMA query_only=ON; PRAGMA foreign_keys=ON;", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            return std::unexpected(sqlite_error(reader->db, "setting up a reading connection failed"));
        database->m_free_readers.push_back(reader.get());
        database->m_readers.push_back(std::move(reader));
    }
    return database;
}

Database::~Database() {
    m_readers.clear();
    m_writer.reset();
}

Connection Database::writer() {
    std::unique_lock lock(m_writer_mutex);
    return Connection(*this, *m_writer, std::move(lock));
}

Connection Database::lock() {
    if (!t_read_only)
        return writer();
    return Connection(*this, lease_reader(), std::unique_lock<std::mutex>());
}

Handle& Database::lease_reader() {
    std::unique_lock lock(m_readers_mutex);
    m_reader_returned.wait(lock, [this] { return !m_free_readers.empty(); });
    Handle* handle = m_free_readers.back();
    m_free_readers.pop_back();
    return *handle;
}

void Database::return_reader(Handle& handle) {
    {
        std::lock_guard lock(m_readers_mutex);
        m_free_readers.push_back(&handle);
    }
    m_reader_returned.notify_one();
}

} // namespace service::db
