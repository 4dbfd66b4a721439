/*
 * Checks the derived filter texts: blanks around | vanish, and 'my file' in single quotes comes
 * back in double quotes.
 */
#include <gtest/gtest.h>

#include "app/startup/StartupSwitches.h"

using namespace quarnel;

TEST(StartupSwitches, FilterSwitchesUseTheFilterLanguagesSeparatorRule) {
  const platform::TCommandLine cl({u"--filter='my file' |  *.txt", u"--filterexclude=a | b"});
  const auto values = app::ReadStartupSwitches(cl);
  EXPECT_EQ(values[platform::TSwitch::filter].derived, u"\"my file\"|*.txt");
  EXPECT_EQ(values[platform::TSwitch::filterexclude].derived, u"a|b");
}
