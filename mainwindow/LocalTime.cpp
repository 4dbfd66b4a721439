#include "mainwindow/LocalTime.h"

#include <cmath>
#include <ctime>

namespace quarnel::mainwindow {

namespace {
constexpr double kMsPerDay = 86400000.0;
constexpr long long kUnixEpochDay = 25569;      // 1970-01-01 as a day number
constexpr double kFirstInvalidDay = 2958466.0;  // 10000-01-01
}  // namespace

engine::TDateTime UTCToLocalTime(engine::TDateTime utc) {
  // Negative day numbers (before 1899-12-30, which includes everything before 1601) carry a
  // time of day that counts backwards; they are treated as invalid rather than guessed at.
  if (!(utc >= 0.0) || !(utc < kFirstInvalidDay)) return 0;
  const long long ms = std::llround(utc * kMsPerDay);
  const long long unixMs = ms - kUnixEpochDay * 86400000LL;
  const long long unixSec = unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000);
  const std::time_t t = static_cast<std::time_t>(unixSec);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<double>(ms + static_cast<long long>(local.tm_gmtoff) * 1000) / kMsPerDay;
}

}  // namespace quarnel::mainwindow
