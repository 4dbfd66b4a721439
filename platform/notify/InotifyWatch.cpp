// The kernel's folder watch: inotify, one watch per folder, woken for a stop by an eventfd.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/DebugLog.h"
#include "platform/notify/TFolderWatch.h"

namespace quarnel::platform {

namespace {

using TClock = std::chrono::steady_clock;
using TKind = TWatchNotice::TKind;

// How long the first half of a rename waits for its second half before it counts as a move
// out of the tree. The kernel queues both halves together, so this only covers a read that
// ended between them.
constexpr auto kMovePairWait = std::chrono::milliseconds(20);
// Watches added between two looks at the stop flag.
constexpr size_t kAddsPerStopCheck = 256;

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (name.empty()) return base;
  return base + '/' + name;
}

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

class TInotifyWatch final : public TFolderWatch {
public:
  TInotifyWatch(std::string root, uint32_t mask, int fd, int stopFd)
      : FRoot(std::move(root)), FMask(mask), FFd(fd), FStopFd(stopFd) {}
  ~TInotifyWatch() override {
    close(FFd);
    close(FStopFd);
  }

  bool AddRoot(std::string& error) {
    const int wd = inotify_add_watch(FFd, FRoot.c_str(), FMask);
    if (wd < 0) {
      error = FRoot + ": " + std::strerror(errno);
      return false;
    }
    FPaths[wd] = std::string();
    return true;
  }

  void AddFolders(const std::vector<std::string>& folders) override {
    size_t n = 0;
    for (const std::string& f : folders) {
      if (++n % kAddsPerStopCheck == 0 && FStopped.load(std::memory_order_relaxed)) return;
      if (!AddWatch(f) && FLimitReached) return;
    }
  }

  bool Wait(std::vector<TWatchNotice>& notices) override {
    for (;;) {
      if (FStopped.load(std::memory_order_relaxed)) return false;
      if (std::exchange(FLimitNotice, false)) {
        notices.push_back({TKind::WatchLimit, {}});
        return true;
      }
      pollfd fds[2] = {{FFd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
      int timeout = -1;
      if (!FPendingMoves.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            FPendingMoves.front().Since + kMovePairWait - TClock::now());
        timeout = int(std::max<int64_t>(0, left.count()));
      }
      const int ready = poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return false;
      if (fds[1].revents || FStopped.load(std::memory_order_relaxed)) return false;
      const size_t before = notices.size();
      if (ready > 0 && (fds[0].revents & POLLIN)) ReadEvents(notices);
      FlushStaleMoves(notices);
      if (notices.size() > before) return true;
    }
  }

  void Stop() override {
    FStopped.store(true, std::memory_order_relaxed);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = write(FStopFd, &one, sizeof one);
  }

private:
  struct TPendingMove {
    uint32_t Cookie;
    std::string Path;
    bool IsDir;
    TClock::time_point Since;
  };

  std::string FullPath(const std::string& rel) const {
    if (rel.empty()) return FRoot;
    return FRoot.ends_with('/') ? FRoot + rel : FRoot + '/' + rel;
  }

  // False when the kernel refused the watch.
  bool AddWatch(const std::string& rel) {
    const int wd = inotify_add_watch(FFd, FullPath(rel).c_str(), FMask);
    if (wd < 0) {
      if (errno == ENOSPC && !FLimitReached) {
        FLimitReached = true;
        FLimitNotice = true;
        DebugLog("Folder monitor of " + FRoot +
                 ": the system's limit of watched folders (fs.inotify.max_user_watches) is reached; "
                 "the folders after " +
                 rel + " go unwatched");
      }
      return false;
    }
    // The same folder reached twice (a bind mount inside the tree) keeps its first path.
    FPaths.try_emplace(wd, rel);
    return true;
  }

  // A folder that appeared: it and the folders already inside it.
  void AddTree(const std::string& rel) {
    if (FLimitReached || !AddWatch(rel)) return;
    const int fd = open(FullPath(rel).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      return;
    }
    std::vector<std::string> subfolders;
    while (dirent* e = readdir(dir)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      bool isDir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        isDir = fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (isDir) subfolders.push_back(Join(rel, e->d_name));
    }
    closedir(dir);
    for (const std::string& s : subfolders) AddTree(s);
  }

  void DropWatchesAt(const std::string& rel) {
    for (auto it = FPaths.begin(); it != FPaths.end();) {
      if (it->second == rel || Below(it->second, rel)) {
        inotify_rm_watch(FFd, it->first);
        it = FPaths.erase(it);
      } else {
        ++it;
      }
    }
  }

  void MovedOut(TPendingMove& move, std::vector<TWatchNotice>& notices) {
    if (move.IsDir) DropWatchesAt(move.Path);
    notices.push_back({TKind::Removed, std::move(move.Path)});
  }

  void FlushMoves(std::vector<TWatchNotice>& notices) {
    for (TPendingMove& move : FPendingMoves) MovedOut(move, notices);
    FPendingMoves.clear();
  }

  // A first half still alone after the wait has moved out.
  void FlushStaleMoves(std::vector<TWatchNotice>& notices) {
    if (!FPendingMoves.empty() && TClock::now() - FPendingMoves.back().Since >= kMovePairWait)
      FlushMoves(notices);
  }

  void ReadEvents(std::vector<TWatchNotice>& notices) {
    alignas(inotify_event) char buffer[64 * 1024];
    // A bounded number of reads, so a flood of changes still lets Stop be seen.
    for (int reads = 0; reads < 16; ++reads) {
      const ssize_t got = read(FFd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        Translate(*e, notices);
      }
    }
    if (std::exchange(FLimitNotice, false)) notices.push_back({TKind::WatchLimit, {}});
  }

  void Translate(const inotify_event& e, std::vector<TWatchNotice>& notices) {
    if (e.mask & IN_Q_OVERFLOW) {
      DebugLog("Folder monitor of " + FRoot + ": the kernel dropped change notices (queue overflow)");
      notices.push_back({TKind::Overflow, {}});
      return;
    }
    // The kernel queues the two halves of a rename one after the other: anything else between
    // them means the first half moved out of the tree.
    if (!(e.mask & IN_MOVED_TO)) FlushMoves(notices);
    const auto at = FPaths.find(e.wd);
    if (at == FPaths.end()) return;
    if (e.mask & IN_IGNORED) {
      FPaths.erase(at);
      return;
    }
    if (e.len == 0 || e.name[0] == 0) return;  // about the folder itself: its parent reports it
    const std::string path = Join(at->second, e.name);
    const bool isDir = e.mask & IN_ISDIR;
    if (e.mask & IN_MOVED_FROM) {
      FPendingMoves.push_back({e.cookie, path, isDir, TClock::now()});
    } else if (e.mask & IN_MOVED_TO) {
      for (auto it = FPendingMoves.begin(); it != FPendingMoves.end(); ++it) {
        if (it->Cookie != e.cookie) continue;
        // The folder's watches keep the paths they had: the results still know it by them.
        notices.push_back({TKind::RenamedOld, it->Path});
        notices.push_back({TKind::RenamedNew, path});
        FPendingMoves.erase(it);
        FlushMoves(notices);
        return;
      }
      FlushMoves(notices);
      if (isDir) AddTree(path);
      notices.push_back({TKind::Added, path});
    } else if (e.mask & IN_CREATE) {
      if (isDir) AddTree(path);
      notices.push_back({TKind::Added, path});
    } else if (e.mask & IN_DELETE) {
      notices.push_back({TKind::Removed, path});
    } else if (e.mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) {
      notices.push_back({TKind::Modified, path});
    }
  }

  const std::string FRoot;
  const uint32_t FMask;
  const int FFd, FStopFd;
  std::atomic<bool> FStopped{false};
  std::unordered_map<int, std::string> FPaths;  // watch -> folder path below the root
  std::vector<TPendingMove> FPendingMoves;      // first halves of renames, oldest first
  bool FLimitReached = false;
  bool FLimitNotice = false;
};

uint32_t MaskOf(uint32_t changes) {
  uint32_t mask = IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
  // New folders must be watched as they appear, so names are always followed.
  mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (changes & wcAttributes) mask |= IN_ATTRIB;
  if (changes & wcContents) mask |= IN_MODIFY;
  if (changes & wcAccess) mask |= IN_ACCESS;
  return mask;
}

}  // namespace

std::unique_ptr<TFolderWatch> OpenFolderWatch(const std::string& root, uint32_t changes, std::string& error) {
  struct stat st;
  if (root.empty() || root[0] != '/' || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = root + ": not a folder";
    return nullptr;
  }
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    error = std::string("inotify: ") + std::strerror(errno);
    return nullptr;
  }
  const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  auto watch = std::make_unique<TInotifyWatch>(root, MaskOf(changes), fd, stopFd);
  if (!watch->AddRoot(error)) return nullptr;
  return watch;
}

}  // namespace quarnel::platform
