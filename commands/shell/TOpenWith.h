#pragma once
// "Open With": the applications the desktop has registered for an item's MIME type, and
// starting one of them on the items, both through GIO (desktop entries, mimeapps.list and
// the shared MIME database under the XDG data folders). GUI thread.
//
// Paths are byte paths; an application gets the items' file URIs (FileUri), never a shell
// command line made of them.

#include <string>
#include <vector>

#include "platform/shell/TShell.h"

namespace quarnel::commands {

struct TOpenWithApp {
  std::string id;    // the desktop entry's id ("org.example.Viewer.desktop")
  std::string name;  // its display name
  std::string icon;  // a theme icon name, empty when it has none
  bool isDefault = false;
};

// The item's MIME type: from its name and, for a file, its first bytes; "inode/directory"
// for a folder. Empty when the item cannot be read.
std::string ContentTypeOf(const std::string& path);
// The type the name alone suggests (no disk access).
std::string ContentTypeOfName(const std::string& path);

// The applications for the type, the default one first, each once.
std::vector<TOpenWithApp> ApplicationsForType(const std::string& contentType);

// GIO reads the XDG folders once per process, at the first of the calls above; true once it
// has (a test that sets its own folders runs before that or not at all).
bool DesktopDatabaseRead();

// Starts the application of that id on the items. The error names the application and what
// GIO reported.
platform::TShellResult LaunchWith(const std::string& appId, const std::vector<std::string>& paths);

}  // namespace quarnel::commands
