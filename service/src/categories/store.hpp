#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

// A user's task categories in the user's order. Every function works inside the caller's connection (and
// transaction) and only ever touches rows of the given user.
namespace service::categories {

struct Category {
    std::string id;
    std::string name;
    std::optional<std::string> color;
};

std::expected<std::vector<Category>, std::string> list_categories(db::Connection& conn, std::int64_t user_id);
std::expected<std::optional<Category>, std::string> find_category(db::Connection& conn, std::int64_t user_id,
                                                                  const std::string& id);
// Whether another of the user's categories (not `except_id`) has this name.
std::expected<std::int64_t, std::string> count_categories(db::Connection& conn, std::int64_t user_id);
std::expected<bool, std::string> name_taken(db::Connection& conn, std::int64_t user_id,
                                            const std::string& name, const std::string& except_id);
// Adds a category after the user's others.
std::expected<Category, std::string> insert_category(db::Connection& conn, std::int64_t user_id,
                                                     const std::string& name,
                                                     const std::optional<std::string>& color,
                                                     std::int64_t now);
// A new name renames the category on the user's tasks too.
std::expected<void, std::string> rename_category(db::Connection& conn, std::int64_t user_id,
                                                 const Category& category, const std::string& name,
                                                 std::int64_t now);
std::expected<void, std::string> set_color(db::Connection& conn, std::int64_t user_id, const std::string& id,
                                           const std::optional<std::string>& color);
// The user's tasks in the category are left without category.
std::expected<void, std::string> delete_category(db::Connection& conn, std::int64_t user_id,
                                                 const Category& category, std::int64_t now);
// The names of the user's categories and those on the user's tasks (which may name a category no longer in
// the list), each once, sorted.
std::expected<std::vector<std::string>, std::string> category_names(db::Connection& conn,
                                                                    std::int64_t user_id);
// False, changing nothing, unless `ids` names each of the user's categories once.
std::expected<bool, std::string> reorder_categories(db::Connection& conn, std::int64_t user_id,
                                                    const std::vector<std::string>& ids);

} // namespace service::categories
