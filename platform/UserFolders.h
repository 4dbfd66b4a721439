#pragma once
// Where per-user files live: $XDG_CONFIG_HOME/Quarnel3, default ~/.config/Quarnel3.

#include <string>
#include <string_view>

namespace quarnel::platform {

// The folder an XDG base-directory variable names when it is absolute, else underHome in the
// home folder ($HOME when absolute, else the password database; emptyHome when neither has
// one). Byte path without a trailing "/".
std::string XdgBaseFolder(const char* variable, std::string_view underHome, std::string_view emptyHome);

// Byte path without a trailing "/".
std::string UserSettingsFolder();
std::string DebugLogFolder();

}  // namespace quarnel::platform
