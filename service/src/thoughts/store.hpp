#pragma once

#include "db/database.hpp"
#include "thoughts/page_cursor.hpp"
#include "thoughts/plain_text.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A user's thoughts and thought tags. Every function works inside the caller's connection (and transaction)
// and only ever touches rows of the given user.
namespace service::thoughts {

struct Tag {
    std::string id;
    std::string name;
    std::optional<std::string> emoji;
};

struct Thought {
    std::string id;
    std::string body_html;
    std::string body_plain;
    std::string excerpt;
    bool archived = false;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::vector<Tag> tags;
};

// --- tags

// The user's tags in the user's order.
std::expected<std::vector<Tag>, std::string> list_tags(db::Connection& conn, std::int64_t user_id);
std::expected<std::optional<Tag>, std::string> find_tag(db::Connection& conn, std::int64_t user_id,
                                                        const std::string& id);
std::expected<std::int64_t, std::string> count_tags(db::Connection& conn, std::int64_t user_id);
// Whether another of the user's tags (not `except_id`) has this name.
std::expected<bool, std::string> tag_name_taken(db::Connection& conn, std::int64_t user_id,
                                                const std::string& name, const std::string& except_id);
// Adds a tag after the user's others. The name must be trimmed and free.
std::expected<Tag, std::string> insert_tag(db::Connection& conn, std::int64_t user_id, std::string name,
                                           std::optional<std::string> emoji, std::int64_t created_at);
std::expected<void, std::string> update_tag(db::Connection& conn, std::int64_t user_id, const Tag& tag);
// False when the user has no such tag. Its links to thoughts go with it.
std::expected<bool, std::string> delete_tag(db::Connection& conn, std::int64_t user_id,
                                            const std::string& id);
// False, changing nothing, unless `ids` names each of the user's tags once.
std::expected<bool, std::string> reorder_tags(db::Connection& conn, std::int64_t user_id,
                                              const std::vector<std::string>& ids);

// --- thoughts

// A page of the list, newest first. An absent filter drops out.
struct ThoughtFilter {
    bool archived = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> created_between; // [start, end)
    std::optional<std::string> tag_id;
    std::optional<PageCursor> after;
    std::int64_t limit = 20;
};

// With their tags.
std::expected<std::vector<Thought>, std::string> list_thoughts(db::Connection& conn, std::int64_t user_id,
                                                               const ThoughtFilter& filter);
std::expected<std::optional<Thought>, std::string> find_thought(db::Connection& conn, std::int64_t user_id,
                                                                const std::string& id);
// Writes a new thought with its derived texts and tag links, and answers its id. The tags must be the user's
// own, each once.
std::expected<std::string, std::string> insert_thought(db::Connection& conn, std::int64_t user_id,
                                                       const DerivedBody& body,
                                                       const std::vector<std::string>& tag_ids,
                                                       std::int64_t created_at);
std::expected<void, std::string> set_body(db::Connection& conn, std::int64_t user_id, const std::string& id,
                                          const DerivedBody& body);
std::expected<void, std::string> set_archived(db::Connection& conn, std::int64_t user_id,
                                              const std::string& id, bool archived);
// Replaces the tags of a thought the caller found among the user's; the tags must be the user's own, each
// once.
std::expected<void, std::string> set_tags(db::Connection& conn, const std::string& id,
                                          const std::vector<std::string>& tag_ids);
std::expected<void, std::string> mark_updated(db::Connection& conn, std::int64_t user_id,
                                              const std::string& id, std::int64_t now);
// False when the user has no such thought.
std::expected<bool, std::string> delete_thought(db::Connection& conn, std::int64_t user_id,
                                                const std::string& id);

std::expected<std::int64_t, std::string> count_thoughts(db::Connection& conn, std::int64_t user_id);
// Thoughts written per local day (days since 1970-01-01 at the given offset) from `since` on, archived ones
// included, in day order.
std::expected<std::vector<std::pair<std::int64_t, std::int64_t>>, std::string>
thoughts_per_day(db::Connection& conn, std::int64_t user_id, std::int64_t since, int offset_minutes);

} // namespace service::thoughts
