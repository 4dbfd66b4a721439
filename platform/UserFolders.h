#pragma once
// Where per-user files live: $XDG_CONFIG_HOME/Quarnel3, default ~/.config/Quarnel3.

#include <string>

namespace quarnel::platform {

// Byte path without a trailing "/".
std::string UserSettingsFolder();
std::string DebugLogFolder();

}  // namespace quarnel::platform
