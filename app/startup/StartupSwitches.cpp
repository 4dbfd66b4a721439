/*
 * Hands the command line to the platform's reader together with the engine's separator normaliser
 * as a callback.
 */
#include "app/startup/StartupSwitches.h"

#include "engine/filter/FilterFuncs.h"

namespace quarnel::app {

platform::TStartupValues ReadStartupSwitches(const platform::TCommandLine& commandLine) {
  return platform::ReadStartupValues(commandLine, &engine::NormalizeFilterSeparators);
}

}  // namespace quarnel::app
