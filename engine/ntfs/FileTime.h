#pragma once
// NTFS times (FILETIME: 100-ns ticks since 1601-01-01 00:00 UTC) as TDateTime values.

#include <cstdint>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

// UTC date-time to the millisecond. Days before 1899-12-30 carry their time of day as a
// fraction below the whole day (-1.25 is 1899-12-29 06:00), as TDateTime does. A value no
// calendar can hold (at or above 2^63 ticks) gives 1601-01-01 00:00.
// Inline: three per record read.
inline TDateTime FileTimeToDateTime(uint64_t fileTime) {
  constexpr int64_t kDays1601To1899 = 109205;  // 1601-01-01 to 1899-12-30
  constexpr int64_t kMsPerDay = 86400000;
  if (fileTime >= (uint64_t(1) << 63)) return -double(kDays1601To1899);
  const int64_t ms = static_cast<int64_t>(fileTime / 10000);
  const int64_t day = ms / kMsPerDay - kDays1601To1899;
  const double time = double(ms % kMsPerDay) / double(kMsPerDay);
  return day >= 0 ? double(day) + time : double(day) - time;
}

}  // namespace quarnel::engine
