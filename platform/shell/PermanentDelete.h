#pragma once
// Deleting a file or a folder tree for good, without the Trash. This is the one place where a
// command can destroy data the user did not mean, so the walk:
//   - works on directory descriptors (openat / unlinkat), never on path strings below the
//     target, so a folder swapped for a link halfway through cannot redirect it;
//   - never follows a symbolic link: a link is removed, what it points to is left alone;
//   - never crosses a mount: a mounted file system or a bind mount inside the tree is left
//     as it is (and so is the folder it is mounted on);
//   - refuses the target outright when it is "/", a mount point, the home folder, one of the
//     caller's protected roots (the scanned sources) or a folder above any of them.
// Whatever cannot be removed is reported and the walk goes on with the rest.
//
// Paths are byte paths (Linux file names, see platform/text/Utf.h). Any thread; the walk
// holds no state between calls.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarnel::platform {

struct TDeleteFailure {
  std::string path;  // the entry that is still there
  std::string what;  // why, in words ("Permission denied", "a mount point, not crossed")
};

struct TDeleteOutcome {
  bool refused = false;                  // nothing was touched; failures[0] says why
  bool cancelled = false;                // the caller's progress callback asked to stop
  uint64_t removed = 0;                  // entries removed (files, links, folders)
  std::vector<TDeleteFailure> failures;  // at most kMaxListedDeleteFailures
  uint64_t unlistedFailures = 0;         // failures beyond those listed
  bool Complete() const { return !refused && !cancelled && failures.empty(); }
};

struct TDeleteRules {
  // Folders that must survive: the roots of the scanned sources. "/" and the home folder are
  // always protected; so is every mount point.
  std::vector<std::string> protectedRoots;
  // The user's home folder; empty: $HOME, else the password database's entry.
  std::string homeFolder;
  // Called now and then with the number of entries removed so far; false stops the walk.
  std::function<bool(uint64_t removed)> keepGoing;
};

// Failures beyond this many are only counted.
inline constexpr size_t kMaxListedDeleteFailures = 50;

TDeleteOutcome DeleteTreePermanently(const std::string& path, const TDeleteRules& rules);

// The home folder as the rules default it.
std::string CurrentHomeFolder();

}  // namespace quarnel::platform
