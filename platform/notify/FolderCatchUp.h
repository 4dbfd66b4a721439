#pragma once
// What a watch started late has missed: the folders whose entries may have changed since a
// given time, each listed again as it is now. A change made after the results were read and
// before the folder's watch was in place reaches no watch; the folder's status-change time
// tells that it happened, and the listing tells what it was.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace quarnel::platform {

struct TFolderEntries {
  std::string Path;                // relative to the root; "" is the root itself
  std::vector<std::string> Names;  // every entry in it now ("." and ".." left out)
};

// Of the root (absolute) and the folders below it (relative paths), those whose status changed
// at or after since, with their entries. A folder that is gone or cannot be listed is left out:
// its own parent's listing shows it gone. Ends early, with what it has, once stop is set.
std::vector<TFolderEntries> FoldersChangedSince(const std::string& root,
                                                const std::vector<std::string>& folders,
                                                std::chrono::system_clock::time_point since,
                                                const std::atomic<bool>& stop);

}  // namespace quarnel::platform
