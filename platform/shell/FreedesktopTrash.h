#pragma once
// Moving a file or folder to the freedesktop Trash, by its published rules:
//   - an item on the file system of the home trash goes to $XDG_DATA_HOME/Trash (default
//     ~/.local/share/Trash), made with its files/ and info/ when missing;
//   - an item on another file system goes to the trash at the top of that file system:
//     $topdir/.Trash/$uid when $topdir/.Trash is a real folder with the sticky bit (not a
//     link), else $topdir/.Trash-$uid, made when missing; each must be a real folder of ours;
//   - the info file (info/NAME.trashinfo, Path URL-escaped, absolute for the home trash and
//     relative to $topdir otherwise, DeletionDate in local time) is created exclusively
//     before the item moves, and another name is taken while one is in use;
//   - the item moves by a rename within its file system or not at all: an item the rename
//     cannot take there is refused with the reason, and nothing is copied or deleted.
// Paths are byte paths (Linux file names). Any thread.

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::platform {

struct TTrashSettings {
  std::string dataHome;  // absolute: $XDG_DATA_HOME, else $HOME/.local/share
  uid_t uid = 0;
  std::function<std::time_t()> now;  // empty: the clock
};

// This process's: the environment and its user.
TTrashSettings CurrentTrashSettings();

struct TTrashOutcome {
  bool ok = false;
  std::string error;        // what failed, naming the item
  std::string trashDir;     // the trash used
  std::string trashedName;  // the item's name in trashDir/files (and its .trashinfo)
};

TTrashOutcome MoveToTrash(const std::string& path, const TTrashSettings& settings);

// A path in the form the info file keeps it: every byte but letters, digits, "-._~" and "/"
// as %XX.
std::string EscapeTrashPath(std::string_view bytes);
// The whole info file for an escaped path deleted at `when` (local time).
std::string TrashInfoText(const std::string& escapedPath, std::time_t when);

// The trash at the top of a file system (see above), made when missing; none, with the reason,
// when neither form can be used safely.
std::optional<std::string> TopdirTrash(const std::string& topdir, uid_t uid, std::string& error);

}  // namespace quarnel::platform
