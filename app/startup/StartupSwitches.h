#pragma once
// The start-up values of this program's command line, with the filter switches normalised by
// the filter language's own separator rule. Called once by the entry.

#include "platform/cmdline/TStartupValues.h"

namespace quarnel::app {

platform::TStartupValues ReadStartupSwitches(const platform::TCommandLine& commandLine);

}  // namespace quarnel::app
