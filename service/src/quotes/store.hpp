#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

// The days on which the user acknowledged the quote of the day, with the motto it was when it was one.
namespace service::quotes {

struct Ack {
    std::optional<std::string> motto_id;
};

// The acknowledgement of this local day (YYYY-MM-DD).
std::expected<std::optional<Ack>, std::string> ack_on(db::Connection& conn, std::int64_t user_id,
                                                      const std::string& local_date);
// The motto acknowledged last before this local day.
std::expected<std::optional<std::string>, std::string>
motto_acked_before(db::Connection& conn, std::int64_t user_id, const std::string& local_date);
// One acknowledgement a day: the first one stands.
std::expected<void, std::string> insert_ack(db::Connection& conn, std::int64_t user_id,
                                            const std::string& local_date,
                                            const std::optional<std::string>& quote_id,
                                            const std::optional<std::string>& motto_id, std::int64_t now);

} // namespace service::quotes
