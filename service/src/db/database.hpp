#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace service::db {

struct Blob {
    std::string bytes;
};

// A value bound to a statement parameter. Only prepared statements reach SQLite: callers never build SQL text
// from input.
class Param {
  public:
    Param(std::nullptr_t) {}
    Param(std::int64_t value) : m_value(value) {}
    Param(int value) : m_value(static_cast<std::int64_t>(value)) {}
    Param(bool value) : m_value(static_cast<std::int64_t>(value ? 1 : 0)) {}
    Param(std::string_view value) : m_value(std::string(value)) {}
    Param(const std::string& value) : m_value(value) {}
    Param(const char* value) : m_value(std::string(value)) {}
    Param(const Blob& value) : m_value(value) {}
    Param(const std::optional<std::string>& value) {
        if (value)
            m_value = *value;
    }
    Param(const std::optional<std::int64_t>& value) {
        if (value)
            m_value = *value;
    }

    const std::variant<std::monostate, std::int64_t, std::string, Blob>& value() const { return m_value; }

  private:
    std::variant<std::monostate, std::int64_t, std::string, Blob> m_value;
};

// One result row, read by column name (the statement's column or its alias), so that a change to a
// statement's column list cannot shift what a caller reads.
class Row {
  public:
    using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
    using Names = std::shared_ptr<const std::vector<std::string>>;

    Row(Names names, std::vector<Value> values) : m_names(std::move(names)), m_values(std::move(values)) {}

    bool is_null(std::string_view column) const;
    std::int64_t integer(std::string_view column) const;
    std::string text(std::string_view column) const;
    std::optional<std::string> optional_text(std::string_view column) const;
    std::optional<std::int64_t> optional_integer(std::string_view column) const;

  private:
    // Throws std::out_of_range for a name the statement does not have: a fault in the calling code.
    const Value& value(std::string_view column) const;

    Names m_names;
    std::vector<Value> m_values;
};

using Rows = std::vector<Row>;

struct Handle;
class Database;

// One caller's use of the database: either the one writing connection, held exclusively, or a reading
// connection from the pool (see ReadOnlyScope). Statements are prepared once per connection and cached.
class Connection {
  public:
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;

    std::expected<Rows, std::string> query(std::string_view sql, std::initializer_list<Param> params = {});
    std::expected<std::optional<Row>, std::string> query_one(std::string_view sql,
                                                             std::initializer_list<Param> params = {});
    // Runs a statement and answers the number of rows it changed.
    std::expected<int, std::string> execute(std::string_view sql, std::initializer_list<Param> params = {});
    // Runs several statements without parameters (schema scripts).
    std::expected<void, std::string> execute_script(std::string_view sql);
    std::int64_t last_insert_rowid() const;

  private:
    friend class Database;
    Connection(Database& database, Handle& handle, std::unique_lock<std::mutex> writer_lock)
        : m_database(&database), m_handle(&handle), m_writer_lock(std::move(writer_lock)) {}

    bool is_reader() const { return !m_writer_lock.owns_lock(); }
    // Gives the reading connection back and holds the writer from here on.
    void move_to_writer();
    std::expected<sqlite3_stmt*, std::string> prepare(std::string_view sql,
                                                      std::initializer_list<Param> params);
    std::expected<Rows, std::string> run(std::string_view sql, std::initializer_list<Param> params);

    Database* m_database;
    Handle* m_handle;
    std::unique_lock<std::mutex> m_writer_lock; // owned while m_handle is the writer
};

// While one is alive on a thread, `Database::lock` on that thread hands out a reading connection: WAL lets it
// read the last committed state without waiting for the writer. A statement that writes moves the connection
// to the writer, so code that writes where only reading was expected still works.
class ReadOnlyScope {
  public:
    ReadOnlyScope();
    ~ReadOnlyScope();
    ReadOnlyScope(const ReadOnlyScope&) = delete;
    ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;

  private:
    bool m_previous;
};

class Database {
  public:
    // Opens or creates the file (and its folder), switches on WAL and foreign keys, brings the schema up to
    // date, and opens `readers` reading connections beside the writer.
    static std::expected<std::unique_ptr<Database>, std::string> open(const std::filesystem::path& path,
                                                                      std::size_t readers = 4);
    // Closes the readers, then the writer, which folds the write-ahead log back into the file.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The writer, held until the Connection ends; inside a ReadOnlyScope a reader.
    Connection lock();

    // Runs `work` inside one transaction on the writer: committed when it returns a value, rolled back when
    // it returns an error.
    template <class F> auto transaction(F&& work) -> decltype(work(std::declval<Connection&>())) {
        Connection connection = writer();
        if (auto begun = connection.execute("BEGIN IMMEDIATE"); !begun)
            return std::unexpected(begun.error());
        auto result = work(connection);
        if (result.has_value()) {
            if (auto committed = connection.execute("COMMIT"); !committed) {
                (void)connection.execute("ROLLBACK");
                return std::unexpected(committed.error());
            }
        } else {
            (void)connection.execute("ROLLBACK");
        }
        return result;
    }

  private:
    friend class Connection;
    Database();

    Connection writer();
    Handle& lease_reader();
    void return_reader(Handle& handle);

    std::unique_ptr<Handle> m_writer;
    std::mutex m_writer_mutex;
    std::vector<std::unique_ptr<Handle>> m_readers;
    std::vector<Handle*> m_free_readers;
    std::mutex m_readers_mutex;
    std::condition_variable m_reader_returned;
};

} // namespace service::db
