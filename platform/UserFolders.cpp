/*
 * Works out the folders anew on each call: an absolute XDG_CONFIG_HOME wins, a relative one is
 * ignored, then come HOME, the passwd entry and /tmp. No directory is created here.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quarnel::platform {

std::string UserSettingsFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/Quarnel3";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    home = "/tmp";
  }
  return home + "/.config/Quarnel3";
}

std::string DebugLogFolder() { return UserSettingsFolder() + "/DebugLogs"; }

}  // namespace quarnel::platform
