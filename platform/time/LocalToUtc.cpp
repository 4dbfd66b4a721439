#include "platform/time/LocalToUtc.h"

#include <ctime>

namespace quarnel::platform {

std::optional<long long> LocalToUnixSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  // mktime's -1 is also a real time; an untouched weekday tells the failure apart.
  tm.tm_wday = -1;
  const std::time_t t = std::mktime(&tm);
  if (tm.tm_wday == -1) return std::nullopt;
  return static_cast<long long>(t);
}

}  // namespace quarnel::platform
