#include "db/ordered_list.hpp"

#include <tallyway/expected_try.h>

#include <map>
#include <set>
#include <string_view>

namespace service::db {
namespace {

// Table names come from this switch only, never from input.
std::string_view table_name(OrderedTable table) {
    switch (table) {
    case OrderedTable::categories:
        return "categories";
    case OrderedTable::thought_tags:
        return "thought_tags";
    case OrderedTable::mottos:
        return "mottos";
    }
    return "categories";
}

} // namespace

std::expected<std::int64_t, std::string> next_position(Connection& conn, OrderedTable table,
                                                       std::int64_t user_id) {
    auto row = TRY(conn.query_one("SELECT COALESCE(MAX(position), -1) + 1 AS next FROM " +
                                      std::string(table_name(table)) + " WHERE user_id = ?",
                                  {user_id}));
    return row->integer("next");
}

std::expected<bool, std::string> reorder(Connection& conn, OrderedTable table, std::int64_t user_id,
                                         const std::vector<std::string>& ids) {
    const std::string name(table_name(table));
    auto rows = TRY(conn.query("SELECT id FROM " + name + " WHERE user_id = ?", {user_id}));
    std::set<std::string> owned;
    for (const auto& row : rows)
        owned.insert(row.text("id"));
    std::set<std::string> sent(ids.begin(), ids.end());
    if (sent.size() != ids.size() || sent != owned)
        return false;
    // Rows are written in id order, whatever order was sent, so two reorders running at once take their row
    // locks in the same order and cannot deadlock (on PostgreSQL a deadlock costs a second before it is
    // seen).
    std::map<std::string, std::int64_t> positions;
    for (std::size_t position = 0; position < ids.size(); ++position)
        positions.emplace(ids[position], static_cast<std::int64_t>(position));
    const std::string update = "UPDATE " + name + " SET position = ? WHERE user_id = ? AND id = ?";
    for (const auto& [id, position] : positions)
        TRY(conn.execute(update, {position, user_id, id}));
    return true;
}

} // namespace service::db
