/*
 * Builds per-user folder paths from the environment, with the password database and then a
 * caller's folder as fallbacks for the home; nothing is created on disk.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quarnel::platform {

std::string XdgBaseFolder(const char* variable, std::string_view underHome, std::string_view emptyHome) {
  if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return xdg;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h == '/') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    home = emptyHome;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // A home of "/" becomes empty first, so ".config" gives "/.config" and not "//.config".
  return (home == "/" ? std::string() : home) + '/' + std::string(underHome);
}

std::string UserSettingsFolder() { return XdgBaseFolder("XDG_CONFIG_HOME", ".config", "/tmp") + "/Quarnel3"; }

std::string DebugLogFolder() { return UserSettingsFolder() + "/DebugLogs"; }

}  // namespace quarnel::platform
