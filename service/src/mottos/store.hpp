#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

// The user's own mottos (at most ten, in the user's order) and the switch that puts them before the quote
// library. Every function works inside the caller's connection and only touches rows of the given user.
namespace service::mottos {

struct Motto {
    std::string id;
    std::string text;
    std::optional<std::string> author;
    std::optional<std::string> note;
};

inline constexpr std::int64_t k_max_mottos = 10;

std::expected<std::vector<Motto>, std::string> list_mottos(db::Connection& conn, std::int64_t user_id);
std::expected<bool, std::string> priority_enabled(db::Connection& conn, std::int64_t user_id);

std::expected<std::optional<Motto>, std::string> find_motto(db::Connection& conn, std::int64_t user_id,
                                                            const std::string& id);
std::expected<std::int64_t, std::string> count_mottos(db::Connection& conn, std::int64_t user_id);
// Adds a motto after the user's others; its texts must be checked and trimmed.
std::expected<void, std::string> insert_motto(db::Connection& conn, std::int64_t user_id, const Motto& motto,
                                              std::int64_t now);
std::expected<void, std::string> update_motto(db::Connection& conn, std::int64_t user_id, const Motto& motto,
                                              std::int64_t now);
// False when the user has no such motto.
std::expected<bool, std::string> delete_motto(db::Connection& conn, std::int64_t user_id,
                                              const std::string& id);
// False, changing nothing, unless `ids` names each of the user's mottos once.
std::expected<bool, std::string> reorder_mottos(db::Connection& conn, std::int64_t user_id,
                                                const std::vector<std::string>& ids);
std::expected<void, std::string> set_priority_enabled(db::Connection& conn, std::int64_t user_id,
                                                      bool enabled, std::int64_t now);

} // namespace service::mottos
