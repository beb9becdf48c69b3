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
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace service::db {

enum class Dialect { sqlite, postgres };

// Where the data lives: a SQLite file, or a PostgreSQL database named by a postgres:// URL.
struct Location {
    std::filesystem::path path;
    std::string url;
    bool is_postgres() const { return !url.empty(); }
};

// A file path, or a postgres:// or postgresql:// URL; any other URL is refused rather than taken for a
// relative path.
std::expected<Location, std::string> parse_location(std::string_view text);
// The location for logs and messages: a URL without its password.
std::string printable(const Location& location);

struct Blob {
    std::string bytes;
};

// A value bound to a statement parameter. Only prepared statements reach the database: callers never build
// SQL text from input.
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
    Param(const std::optional<std::string>& value) : m_null_kind(NullKind::text) {
        if (value)
            m_value = *value;
    }
    Param(const std::optional<std::int64_t>& value) : m_null_kind(NullKind::integer) {
        if (value)
            m_value = *value;
    }

    // What a NULL stands for: PostgreSQL needs a parameter's type where the statement does not give it
    // (`? IS NULL`).
    enum class NullKind { unknown, integer, text };

    const std::variant<std::monostate, std::int64_t, std::string, Blob>& value() const { return m_value; }
    NullKind null_kind() const { return m_null_kind; }

  private:
    std::variant<std::monostate, std::int64_t, std::string, Blob> m_value;
    NullKind m_null_kind = NullKind::unknown;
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
    // The text moved out, leaving the column empty: for a reader of many rows that wants no copies.
    std::string take_text(std::string_view column);
    std::optional<std::string> take_optional_text(std::string_view column);

  private:
    // Throws std::out_of_range for a name the statement does not have: a fault in the calling code.
    const Value& value(std::string_view column) const;
    Value& value(std::string_view column) {
        return const_cast<Value&>(static_cast<const Row&>(*this).value(column));
    }

    Names m_names;
    std::vector<Value> m_values;
};

using Rows = std::vector<Row>;

struct Handle;
class Database;

// One caller's use of the database. On SQLite either the one writing connection, held exclusively, or a
// reading connection from the pool (see ReadOnlyScope); statements are prepared once per connection and
// cached. On PostgreSQL a connection from the pool, shared with no one until it ends.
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
    // The same with a list of parameters made at run time (copying rows whose columns are known then).
    std::expected<int, std::string> execute(std::string_view sql, const std::vector<Param>& params);
    // Runs several statements without parameters (schema scripts).
    std::expected<void, std::string> execute_script(std::string_view sql);
    Dialect dialect() const;

  private:
    friend class Database;
    Connection(Database& database, Handle& handle, std::unique_lock<std::mutex> writer_lock, bool leased,
               bool read_only)
        : m_database(&database), m_handle(&handle), m_writer_lock(std::move(writer_lock)), m_leased(leased),
          m_read_only(read_only) {}

    // Gives the reading connection back and holds the writer from here on.
    void move_to_writer();
    std::expected<int, std::string> begin();
    // Whether the transaction failed by losing a race with another one.
    bool conflicted() const;
    std::expected<Rows, std::string> run(std::string_view sql, std::span<const Param> params, int& changes);

    Database* m_database;
    Handle* m_handle;
    std::unique_lock<std::mutex> m_writer_lock; // owned while m_handle is SQLite's writer
    bool m_leased;                              // m_handle goes back to the pool at the end
    bool m_read_only;                           // a SQLite reading connection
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
    // Connects `connections` times to the PostgreSQL database at `url` and brings its schema up to date.
    // Several processes may share the database: nothing here assumes it is the only writer.
    static std::expected<std::unique_ptr<Database>, std::string> open_postgres(const std::string& url,
                                                                               std::size_t connections = 4);
    static std::expected<std::unique_ptr<Database>, std::string> open(const Location& location,
                                                                      std::size_t connections = 4);
    // Closes the readers, then the writer, which folds the write-ahead log back into the file.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Dialect dialect() const { return m_dialect; }

    // SQLite: the writer, held until the Connection ends; inside a ReadOnlyScope a reader. PostgreSQL: a
    // connection from the pool.
    Connection lock();

    // Runs `work` inside one transaction: committed when it returns a value, rolled back when it returns an
    // error. SQLite runs one transaction at a time; PostgreSQL runs them serializable, so each sees the data
    // as if it ran alone, and runs `work` again (a bounded number of times) when it lost a race with another
    // transaction. `work` therefore changes nothing but the database.
    template <class F> auto transaction(F&& work) -> decltype(work(std::declval<Connection&>())) {
        for (int attempt = 1;; ++attempt) {
            {
                Connection connection = writer();
                if (auto begun = connection.begin(); !begun)
                    return std::unexpected(begun.error());
                auto result = work(connection);
                if (result.has_value()) {
                    auto committed = connection.execute("COMMIT");
                    if (committed)
                        return result;
                    if (!connection.conflicted() || attempt >= k_attempts) {
                        (void)connection.execute("ROLLBACK");
                        return std::unexpected(committed.error());
                    }
                } else if (!connection.conflicted() || attempt >= k_attempts) {
                    (void)connection.execute("ROLLBACK");
                    return result;
                }
                (void)connection.execute("ROLLBACK");
            }
            // the connection is back in the pool while this one waits, for others to use
            pause_before_retry(attempt);
        }
    }

  private:
    friend class Connection;
    static constexpr int k_attempts = 12;
    Database();

    static void pause_before_retry(int attempt);
    Connection writer();
    Handle& lease_reader();
    void return_reader(Handle& handle);

    Dialect m_dialect = Dialect::sqlite;
    std::unique_ptr<Handle> m_writer;
    std::mutex m_writer_mutex;
    std::vector<std::unique_ptr<Handle>> m_readers; // SQLite's readers, or every PostgreSQL connection
    std::vector<Handle*> m_free_readers;
    std::mutex m_readers_mutex;
    std::condition_variable m_reader_returned;
};

} // namespace service::db
