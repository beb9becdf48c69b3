#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

// Upload tickets (stored as hashes) with the pictures sent to them, and each user's current avatar.
namespace service::avatars {

struct Picture {
    std::string content_type;
    std::string bytes;
};

struct Ticket {
    std::int64_t expires_at = 0;
    bool used = false; // a picture was uploaded to it
};

// Adds a ticket for the user in place of the user's earlier one (and its picture), and drops lapsed tickets.
std::expected<void, std::string> open_ticket(db::Connection& conn, std::int64_t user_id,
                                             const std::string& ticket_hash, std::int64_t expires_at,
                                             std::int64_t now);
std::expected<std::optional<Ticket>, std::string> find_ticket(db::Connection& conn,
                                                              const std::string& ticket_hash);
std::expected<void, std::string> store_upload(db::Connection& conn, const std::string& ticket_hash,
                                              const Picture& picture, std::int64_t now);
// The picture the user uploaded last, if any.
std::expected<std::optional<Picture>, std::string> latest_upload(db::Connection& conn, std::int64_t user_id);
// Makes the picture the user's avatar under a new id, which it answers, and drops the user's tickets.
std::expected<std::string, std::string> replace_avatar(db::Connection& conn, std::int64_t user_id,
                                                       const Picture& picture, std::int64_t now);
std::expected<std::optional<Picture>, std::string> find_avatar(db::Connection& conn, const std::string& id);

} // namespace service::avatars
