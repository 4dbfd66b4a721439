#include "platform/notify/FolderCatchUp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace quarnel::platform {

namespace {

// File times come from the kernel's coarse clock, which may lag the real time by a tick or
// two; a folder changed that shortly before since is looked at too.
constexpr auto kClockSlack = std::chrono::seconds(1);

std::vector<std::string> NamesIn(int fd) {
  std::vector<std::string> names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return names;
  }
  while (dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
  closedir(dir);
  return names;
}

}  // namespace

std::vector<TFolderEntries> FoldersChangedSince(const std::string& root,
                                                const std::vector<std::string>& folders,
                                                std::chrono::system_clock::time_point since,
                                                const std::atomic<bool>& stop) {
  std::vector<TFolderEntries> out;
  const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return out;
  const auto from =
      std::chrono::duration_cast<std::chrono::nanoseconds>((since - kClockSlack).time_since_epoch());
  const std::string self = ".";
  for (size_t i = 0; i <= folders.size(); ++i) {
    if (stop.load(std::memory_order_relaxed)) break;
    const std::string& rel = i == 0 ? self : folders[i - 1];
    struct stat st;
    if (fstatat(rootFd, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    // Creating, removing or renaming an entry sets the folder's status-change time.
    const auto changed =
        std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec);
    if (changed < from) continue;
    const int fd = openat(rootFd, rel.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    out.push_back({i == 0 ? std::string() : rel, NamesIn(fd)});
  }
  close(rootFd);
  return out;
}

}  // namespace quarnel::platform
