#include "db/handle.hpp"
#include "db/placeholders.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace service::db {
namespace {

// Type OIDs of the built-in types a result column may have (pg_type.dat).
constexpr Oid k_bool = 16;
constexpr Oid k_bytea = 17;
constexpr Oid k_int8 = 20;
constexpr Oid k_int2 = 21;
constexpr Oid k_int4 = 23;
constexpr Oid k_text = 25;
constexpr Oid k_float4 = 700;
constexpr Oid k_float8 = 701;
constexpr Oid k_numeric = 1700;

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::int64_t parse_int(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// bytea in the text result format is "\x" followed by two hex digits a byte.
std::string decode_bytea(std::string_view text) {
    if (text.starts_with("\\x"))
        text.remove_prefix(2);
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<char>(hex_digit(text[i]) << 4 | hex_digit(text[i + 1])));
    return bytes;
}

Row::Value column_value(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column))
        return std::monostate{};
    std::string_view text(PQgetvalue(result, row, column),
                          static_cast<std::size_t>(PQgetlength(result, row, column)));
    switch (PQftype(result, column)) {
    case k_int2:
    case k_int4:
    case k_int8:
        return parse_int(text);
    case k_bool:
        return std::int64_t{text == "t" ? 1 : 0};
    case k_numeric:
        // SUM() over integers answers numeric: a whole number reads as an integer, as SQLite gives it.
        if (text.find_first_of(".eE") == std::string_view::npos)
            return parse_int(text);
        return std::stod(std::string(text));
    case k_float4:
    case k_float8:
        return std::stod(std::string(text));
    case k_bytea:
        return decode_bytea(text);
    default:
        return std::string(text);
    }
}

class PostgresHandle final : public Handle {
  public:
    ~PostgresHandle() override {
        if (m_conn)
            PQfinish(m_conn);
    }

    std::expected<void, std::string> open(const std::string& url) {
        m_conn = PQconnectdb(url.c_str());
        if (!m_conn)
            return std::unexpected(std::string("connecting to PostgreSQL failed: out of memory"));
        if (PQstatus(m_conn) != CONNECTION_OK)
            return std::unexpected("connecting to PostgreSQL failed: " + trimmed(PQerrorMessage(m_conn)));
        // Notices (such as "already exists, skipping") are not errors; the service's log has no use for them.
        PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr);
        return execute_script("SET client_min_messages = warning; SET TIME ZONE 'UTC'");
    }

    std::expected<bool, std::string> writes(std::string_view) override { return false; }

    std::expected<Rows, std::string> run(std::string_view sql, std::span<const Param> params,
                                         int& changes) override {
        const std::string& text = translated(sql);
        std::vector<Oid> types;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        std::vector<std::string> numbers;
        numbers.reserve(params.size());
        for (const Param& param : params) {
            const auto& value = param.value();
            if (auto* number = std::get_if<std::int64_t>(&value)) {
                numbers.push_back(std::to_string(*number));
                types.push_back(k_int8);
                values.push_back(numbers.back().c_str());
                lengths.push_back(0);
                formats.push_back(0);
            } else if (auto* string = std::get_if<std::string>(&value)) {
                types.push_back(k_text);
                values.push_back(string->c_str());
                lengths.push_back(static_cast<int>(string->size()));
                formats.push_back(0);
            } else if (auto* blob = std::get_if<Blob>(&value)) {
                types.push_back(k_bytea);
                values.push_back(blob->bytes.data());
                lengths.push_back(static_cast<int>(blob->bytes.size()));
                formats.push_back(1);
            } else {
                auto kind = param.null_kind();
                types.push_back(kind == Param::NullKind::integer ? k_int8
                                : kind == Param::NullKind::text  ? k_text
                                                                 : 0);
                values.push_back(nullptr);
                lengths.push_back(0);
                formats.push_back(0);
            }
        }
        reconnect_if_lost();
        Result result(PQexecParams(m_conn, text.c_str(), static_cast<int>(params.size()), types.data(),
                                   values.data(), lengths.data(), formats.data(), 0));
        auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            return std::unexpected(failure(result.get(), "running statement failed"));
        const int columns = PQnfields(result.get());
        auto names = std::make_shared<std::vector<std::string>>();
        for (int column = 0; column < columns; ++column)
            names->emplace_back(PQfname(result.get(), column));
        Rows rows;
        const int count = PQntuples(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int row = 0; row < count; ++row) {
            std::vector<Row::Value> row_values;
            row_values.reserve(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column)
                row_values.push_back(column_value(result.get(), row, column));
            rows.emplace_back(names, std::move(row_values));
        }
        const char* changed = PQcmdTuples(result.get());
        changes = changed && *changed ? static_cast<int>(parse_int(changed)) : 0;
        return rows;
    }

    std::expected<void, std::string> execute_script(std::string_view sql) override {
        reconnect_if_lost();
        Result result(PQexec(m_conn, std::string(sql).c_str()));
        auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY)
            return std::unexpected(failure(result.get(), "running script failed"));
        return {};
    }

    bool conflicted() const override { return m_conflicted; }
    void clear_conflict() override { m_conflicted = false; }

  private:
    static std::string trimmed(const char* message) {
        std::string text = message ? message : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    // The primary message and the SQLSTATE only: the detail may quote row values.
    std::string failure(const PGresult* result, std::string_view what) {
        if (!result)
            return std::string(what) + ": " + trimmed(PQerrorMessage(m_conn));
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        std::string code = state ? state : "";
        // Serialization failure and deadlock: the transaction lost a race and may run again.
        if (code == "40001" || code == "40P01")
            m_conflicted = true;
        return std::string(what) + ": " + (primary ? primary : trimmed(PQerrorMessage(m_conn))) +
               (code.empty() ? "" : " (" + code + ")");
    }

    // A connection the server dropped (a restart, an idle timeout) is opened again before its next use.
    void reconnect_if_lost() {
        if (PQstatus(m_conn) == CONNECTION_BAD)
            PQreset(m_conn);
    }

    const std::string& translated(std::string_view sql) {
        std::string key(sql);
        if (auto found = m_statements.find(key); found != m_statements.end())
            return found->second;
        std::string text = numbered_placeholders(sql);
        return m_statements.emplace(std::move(key), std::move(text)).first->second;
    }

    PGconn* m_conn = nullptr;
    bool m_conflicted = false;
    std::unordered_map<std::string, std::string> m_statements;
};

} // namespace

std::expected<std::unique_ptr<Handle>, std::string> open_postgres_handle(const std::string& url) {
    auto handle = std::make_unique<PostgresHandle>();
    if (auto opened = handle->open(url); !opened)
        return std::unexpected(opened.error());
    return handle;
}

} // namespace service::db
