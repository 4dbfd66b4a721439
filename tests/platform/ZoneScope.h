#pragma once
// Sets the time zone (TZ) for one test and puts the old value back.

#include <stdlib.h>
#include <time.h>

#include <string>

namespace quarnel::test {

class ZoneScope {
public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) FOld = old, FHad = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (FHad)
      setenv("TZ", FOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

private:
  std::string FOld;
  bool FHad = false;
};

}  // namespace quarnel::test
