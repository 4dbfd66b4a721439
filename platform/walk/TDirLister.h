#pragma once
// Lists folders for the folder walk: the names of a folder's entries with what lstat would
// say of each (symbolic links are never followed).
//
// The newer way reads an open folder descriptor with getdents64 and asks statx per entry;
// the older way uses opendir/readdir and fstatat, for folders the newer way cannot list and
// when the user forces it. Entries that vanish between the listing and the stat are left
// out. Errors are errno values. A lister keeps no state: one object serves every thread.
// Tests derive from it to make folders fail or throw.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::platform {

struct TDirEntryStat {
  uint64_t Size = 0;       // st_size (a symbolic link: the length of its target text)
  uint64_t Allocated = 0;  // st_blocks x 512, when HasAllocated
  uint64_t Inode = 0;
  uint64_t Device = 0;  // makedev(major, minor) of the file system holding the entry
  uint32_t Mode = 0;    // st_mode
  uint32_t Links = 0;   // st_nlink
  int64_t ModifiedSec = 0, AccessedSec = 0, BornSec = 0;  // seconds since 1970 UTC
  uint32_t ModifiedNsec = 0, AccessedNsec = 0, BornNsec = 0;
  bool HasAllocated = false;
  bool HasBirthTime = false;
  bool Compressed = false;  // the file system says the data is compressed
  bool MountRoot = false;   // the entry is the root of a mount (bind mounts included)
};

struct TDirEntry {
  uint32_t NameOffset = 0;  // into TDirListing::Names
  uint32_t NameLength = 0;  // bytes
  TDirEntryStat Stat;
};

// One folder's entries ("." and ".." left out). Reused from folder to folder.
struct TDirListing {
  std::vector<TDirEntry> Entries;
  std::string Names;  // every entry's name bytes, back to back
  std::string_view Name(const TDirEntry& e) const { return {Names.data() + e.NameOffset, e.NameLength}; }
  void Clear() {
    Entries.clear();
    Names.clear();
  }
};

// Shares the stat calls of a large listing out among threads: runs statRange over pieces
// that together cover [0, count) once, on the calling thread and on any that come to help,
// and returns when every piece is done. statRange throws nothing.
class TStatSharer {
public:
  virtual ~TStatSharer() = default;
  virtual void Share(size_t count, const std::function<void(size_t from, size_t to)>& statRange) = 0;
};

class TDirLister {
public:
  // Listings of at least this many entries have their stat calls shared when they can be.
  static constexpr size_t kShareFrom = 1024;

  virtual ~TDirLister() = default;

  // Opens a folder below parentFd (AT_FDCWD: name is a path); a final symbolic link is
  // followed only when asked (a walk's own root). A descriptor, or -errno.
  virtual int OpenFolder(int parentFd, const char* name, bool follow) const;
  virtual void CloseFolder(int fd) const;
  // Opens path below baseFd as OpenFolder does, at any depth: a path too long for one call
  // is opened piece by piece, each piece relative to the folder the one before opened.
  int OpenFolderPath(int baseFd, std::string_view path, bool follow) const;

  // The newer way: every name first, then statx per entry (shared through sharer, when
  // given, for a large folder). path names fd for messages and fakes. 0, or the errno of
  // the listing (ENOSYS when statx is missing). Stops early, returning 0 with the entries
  // stat-ed so far, once cancel is set.
  virtual int ListFolder(int fd, const std::string& path, TDirListing& out, const std::atomic<bool>* cancel,
                         TStatSharer* sharer = nullptr) const;
  // The older way, by path; a final symbolic link is followed only when asked.
  virtual int ListFolderOlder(const std::string& path, bool follow, TDirListing& out,
                              const std::atomic<bool>* cancel) const;

  // lstat (stat when follow) of one path; 0 or errno.
  virtual int StatPath(const std::string& path, TDirEntryStat& out, bool follow) const;
};

// The lister the walk uses unless a test hands it another.
const TDirLister& SystemDirLister();

// True while a debugger (any tracer) is attached to this process.
bool DebuggerAttached();

// Processors this process may run on.
int UsableProcessorCount();

}  // namespace quarnel::platform
