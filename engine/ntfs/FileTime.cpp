/*
 * Turns a tick count into a day number and a fraction of a day, working in whole milliseconds so
 * that only the last division is in floating point.
 */
#include "engine/ntfs/FileTime.h"

namespace quarnel::engine {

namespace {
constexpr int64_t kDays1601To1899 = 109205;  // 1601-01-01 to 1899-12-30
constexpr int64_t kMsPerDay = 86400000;
}  // namespace

TDateTime FileTimeToDateTime(uint64_t fileTime) {
  if (fileTime >= (uint64_t(1) << 63)) return -double(kDays1601To1899);
  const int64_t ms = static_cast<int64_t>(fileTime / 10000);
  const int64_t day = ms / kMsPerDay - kDays1601To1899;
  const double time = double(ms % kMsPerDay) / double(kMsPerDay);
  return day >= 0 ? double(day) + time : double(day) - time;
}

}  // namespace quarnel::engine
