#pragma once

#include "db/database.hpp"
#include "reports/narrative.hpp"
#include "reports/periods.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace service::reports {

// The user's task figures for a period. A task counts in the period of its due date, or without one in the
// period of its creation.
std::expected<Figures, std::string> figures_for(db::Connection& conn, std::int64_t user_id,
                                                const Period& period);

} // namespace service::reports
