#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service::dates {

// Whether an instant lies in the years 1000 to 9999 (UTC), the only ones format_instant writes in four
// digits. Instants the service stores or computes from user input stay inside.
bool is_writable_instant(std::int64_t instant_ms);

// "2024-05-01T08:30:00.000Z": how the service writes every instant.
std::string format_instant(std::int64_t instant_ms);
// Room for any instant, years beyond 9999 included.
using InstantText = std::array<char, 40>;
// The same text written into `buffer`, for writers of many instants that need no string of their own.
std::string_view format_instant(std::int64_t instant_ms, InstantText& buffer);

// Reads an ISO 8601 date-time with seconds optional, a fraction of any length (kept to milliseconds) and a
// zone of "Z", "+HH:MM", "+HHMM" or "+HH". Years 1000 to 9999 only, in UTC too: anything else is refused, not
// guessed.
std::optional<std::int64_t> parse_instant(std::string_view text);

} // namespace service::dates
