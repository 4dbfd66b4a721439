#pragma once
// Local wall-clock time to UTC with the zone rules of that date (not of today), the inverse
// of what the views and exports show. Thread-safe.

#include <optional>

namespace quarnel::platform {

// Seconds since 1970-01-01 00:00 UTC of that local time; nothing when the zone conversion
// cannot place it. Fields are not checked beyond what the C library does: callers pass a
// valid calendar date. A time that occurs twice (clocks set back) takes the zone's choice.
std::optional<long long> LocalToUnixSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace quarnel::platform
