#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>

#include "QtPrinters.h"
#include "mainwindow/LocalTime.h"
#include "tests/platform/ZoneScope.h"

using quarnel::mainwindow::UTCToLocalTime;

namespace {

using FixedZone = quarnel::test::ZoneScope;

// Day number of a civil date and time (proleptic Gregorian), 1899-12-30 = 0.
double Day(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  // Days from civil (Howard Hinnant's algorithm), shifted to the 1899-12-30 origin.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long unixDays = (long long)era * 146097 + doe - 719468;
  return double(unixDays + 25569) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

constexpr double kHour = 1.0 / 24;
constexpr double kTolerance = 1.0 / 86400000;  // one millisecond

}  // namespace

TEST(UTCToLocalTime, AppliesTheRuleOfTheDateAcrossADaylightSavingChange) {
  // Central Europe, written out so that no zone database is needed.
  FixedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    double utc;
    double offsetHours;
  } cases[] = {
      {Day(2026, 1, 15, 12), 1},          // winter
      {Day(2026, 7, 1, 12), 2},           // summer, whatever today is
      {Day(2026, 3, 29, 0, 59, 59), 1},   // last second before the spring change
      {Day(2026, 3, 29, 1, 0, 0), 2},     // 01:00 UTC: clocks jump from 02:00 to 03:00
      {Day(2026, 10, 25, 0, 59, 59), 2},  // last second of summer time
      {Day(2026, 10, 25, 1, 0, 0), 1},    // back to winter time
      {0.0, 1},                           // the zero date converts like any other
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(UTCToLocalTime(c.utc), c.utc + c.offsetHours * kHour, kTolerance) << c.utc;
  }
}

TEST(UTCToLocalTime, KeepsMillisecondsAndWorksWestOfGreenwich) {
  FixedZone zone("EST5EDT,M3.2.0,M11.1.0");
  const double t = Day(2025, 6, 30, 23, 59, 59) + 0.123 / 86400;
  EXPECT_NEAR(UTCToLocalTime(t), t - 4 * kHour, kTolerance);
  EXPECT_NEAR(UTCToLocalTime(Day(2025, 12, 1)), Day(2025, 11, 30, 19), kTolerance);
}

TEST(UTCToLocalTime, InvalidDatesGiveZero) {
  FixedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const double cases[] = {
      Day(1500, 6, 1),                           // before 1601
      Day(1600, 12, 31, 23, 59, 59),             //
      Day(1601, 1, 1, 12),                       // negative day numbers, though after 1601
      -0.5,                                      //
      -1e300,                                    //
      Day(10000, 1, 1),                          // past 9999
      1e300,                                     //
      std::numeric_limits<double>::quiet_NaN(),  //
      std::numeric_limits<double>::infinity(),   //
      -std::numeric_limits<double>::infinity(),
  };
  for (const double d : cases) EXPECT_EQ(UTCToLocalTime(d), 0.0) << d;
}

TEST(UTCToLocalTime, UsesTheZoneDatabaseWhenPresent) {
  if (!std::ifstream("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no zone database";
  FixedZone zone("Europe/Berlin");
  // 1979 had no summer time in Germany; 1981 had.
  EXPECT_NEAR(UTCToLocalTime(Day(1979, 7, 1, 12)), Day(1979, 7, 1, 13), kTolerance);
  EXPECT_NEAR(UTCToLocalTime(Day(1981, 7, 1, 12)), Day(1981, 7, 1, 14), kTolerance);
}
