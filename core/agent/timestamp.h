#pragma once
// Moments in UTC with nanosecond resolution, written and read as RFC 3339 texts. The agent records
// carry their start time this way; the fraction of a second is written with the fewest of 3, 6 or 9
// digits that represent it exactly, and left out when it is zero.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

using Timestamp = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

Timestamp now_utc();

// 2026-03-01T09:15:02Z, 2026-03-01T09:15:02.123Z, 2026-03-01T09:15:02.123456700Z.
std::string format_rfc3339(Timestamp moment);

// Accepts a date-time with any UTC offset ("Z" or "+hh:mm") and converts it to UTC. nullopt for
// any other text.
std::optional<Timestamp> parse_rfc3339(std::string_view text);

}
