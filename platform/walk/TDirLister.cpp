/*
 * Lists folders and stats paths through direct Linux calls, and answers two questions about the
 * process itself. ListFolder gathers all names with getdents64 and then fills in each entry with
 * statx, in parallel if given a sharer; ListFolderOlder does the same job with readdir and
 * fstatat. Both build entries through AddEntry. Once statx proves missing, gNoStatx makes
 * ListFolder refuse with ENOSYS and StatPath use stat instead, for the rest of the process. Folder
 * descriptors and errors share one int: negative values are errno codes.
 */
#include "platform/walk/TDirLister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quarnel::platform {

namespace {

// Set once statx answered ENOSYS (kernels before 4.11): every later listing takes the older way.
std::atomic<bool> gNoStatx{false};

// The fields FromStatx copies. A file system may not supply them all, so blocks and birth time
// count only when stx_mask confirms them.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE |
                                STATX_BLOCKS | STATX_ATIME | STATX_MTIME | STATX_BTIME;

void FromStatx(const struct statx& sx, TDirEntryStat& out) {
  out.Size = sx.stx_size;
  out.HasAllocated = (sx.stx_mask & STATX_BLOCKS) != 0;
  // stx_blocks counts 512-byte units whatever the file system's block size: 8 units are 4096
  // bytes.
  out.Allocated = out.HasAllocated ? sx.stx_blocks * 512 : 0;
  out.Inode = sx.stx_ino;
  out.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out.Mode = sx.stx_mode;
  out.Links = sx.stx_nlink;
  out.ModifiedSec = sx.stx_mtime.tv_sec;
  out.ModifiedNsec = sx.stx_mtime.tv_nsec;
  out.AccessedSec = sx.stx_atime.tv_sec;
  out.AccessedNsec = sx.stx_atime.tv_nsec;
  out.HasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
  out.BornSec = out.HasBirthTime ? sx.stx_btime.tv_sec : 0;
  out.BornNsec = out.HasBirthTime ? sx.stx_btime.tv_nsec : 0;
  // An attribute bit means something only when stx_attributes_mask says it is supported; otherwise
  // the answer here is false.
  out.Compressed =
      (sx.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (sx.stx_attributes & STATX_ATTR_COMPRESSED);
  out.MountRoot =
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

void FromStat(const struct stat& st, TDirEntryStat& out) {
  // struct stat has no birth time, compression or mount-root information, so those fields go back
  // to their defaults instead of keeping what out held before.
  out = TDirEntryStat{};
  out.Size = static_cast<uint64_t>(st.st_size);
  out.HasAllocated = true;
  out.Allocated = static_cast<uint64_t>(st.st_blocks) * 512;
  out.Inode = st.st_ino;
  out.Device = st.st_dev;
  out.Mode = st.st_mode;
  out.Links = static_cast<uint32_t>(st.st_nlink);
  out.ModifiedSec = st.st_mtim.tv_sec;
  out.ModifiedNsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  out.AccessedSec = st.st_atim.tv_sec;
  out.AccessedNsec = static_cast<uint32_t>(st.st_atim.tv_nsec);
}

// Mode bits for an entry that is listed but cannot be stat-ed: what the listing says.
uint32_t ModeOfType(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return S_IFDIR;
    case DT_LNK:
      return S_IFLNK;
    case DT_REG:
      return S_IFREG;
    default:
      // Neither folder, link nor regular file, or a file system that reports no type: no type bits
      // at all.
      return 0;
  }
}

// Each test stops at the terminator, so a one-character name is not read past its end. Names such
// as ".a" and "..." are kept.
bool IsDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

void AddEntry(TDirListing& out, const char* name, const TDirEntryStat& st) {
  TDirEntry e;
  // An offset, not a pointer, because Names may move as it grows; it has to be taken before the
  // append.
  e.NameOffset = static_cast<uint32_t>(out.Names.size());
  e.NameLength = static_cast<uint32_t>(std::strlen(name));
  e.Stat = st;
  out.Names.append(name, e.NameLength);
  out.Entries.push_back(e);
}

// The layout getdents64 fills; glibc does not declare it.
struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  // Length of the whole record with name and padding; added to a record's position it gives the
  // next one.
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

}  // namespace

int TDirLister::OpenFolder(int parentFd, const char* name, bool follow) const {
  const int fd =
      openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
  return fd >= 0 ? fd : -errno;
}

int TDirLister::OpenFolderPath(int baseFd, std::string_view path, bool follow) const {
  // The kernel takes paths of up to PATH_MAX bytes, terminator included.
  constexpr size_t kPiece = PATH_MAX - 1;
  if (path.size() <= kPiece) return OpenFolder(baseFd, std::string(path).c_str(), follow);
  // The folder reached so far. It starts as the caller's baseFd, which is never closed here; each
  // later one is opened by this method and closed once the next step no longer needs it.
  int at = baseFd;
  std::string piece;
  while (path.size() > kPiece) {
    // Cut at the last separator that keeps the piece short enough (a name is at most 255
    // bytes, so there is one); an absolute path keeps its leading "/".
    const size_t cut = path.rfind('/', kPiece);
    // No separator within reach, or only the leading one: the first name alone is longer than a
    // piece.
    if (cut == std::string_view::npos || cut == 0) {
      if (at != baseFd) CloseFolder(at);
      return -ENAMETOOLONG;
    }
    piece.assign(path.substr(0, cut));
    // Inner pieces resolve as the one long path would: links on the way are followed.
    const int fd = OpenFolder(at, piece.c_str(), true);
    if (at != baseFd) CloseFolder(at);
    if (fd < 0) return fd;
    at = fd;
    // Extra separators must go as well: a rest that began with "/" would be absolute, and openat
    // would then ignore the folder reached so far.
    path.remove_prefix(cut + 1);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  }
  // A path that ended in separators has nothing left, and "." opens the folder just reached. Only
  // this last piece obeys follow.
  piece.assign(path.empty() ? std::string_view(".") : path);
  const int fd = OpenFolder(at, piece.c_str(), follow);
  if (at != baseFd) CloseFolder(at);
  return fd;
}

void TDirLister::CloseFolder(int fd) const {
  if (fd >= 0) close(fd);
}

// Returns 0 or a positive errno. fd stays open and is read from its current position, so it should
// be freshly opened. A cancelled listing also returns 0, with entries missing: the caller has to
// look at its own flag. On ENOSYS the caller must turn to ListFolderOlder, as this method does
// not.
int TDirLister::ListFolder(int fd, const std::string&, TDirListing& out, const std::atomic<bool>* cancel,
                           TStatSharer* sharer) const {
  out.Clear();
  if (gNoStatx.load(std::memory_order_relaxed)) return ENOSYS;
  auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
  // Every name first, each with a terminating 0 for statx (not part of its length); what
  // the listing says stands in for an entry that cannot be stat-ed.
  // One 64 KiB block per request; 32 KiB when the larger one is refused.
  constexpr size_t kBig = 64 * 1024;
  // One block per thread, kept between calls, so listing many folders does not allocate it each
  // time.
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique<char[]>(kBig);
  size_t size = kBig;
  bool first = true;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer.get(), size);
    // Only the first request may fall back; the smaller size then stays for the rest of this
    // folder. A later EINVAL is an ordinary error.
    if (n < 0 && first && errno == EINVAL) {
      size = kBig / 2;
      n = syscall(SYS_getdents64, fd, buffer.get(), size);
    }
    first = false;
    if (n < 0) {
      const int err = errno;
      out.Clear();
      return err;
    }
    if (n == 0) break;
    for (long pos = 0; pos < n;) {
      const auto* d = reinterpret_cast<const linux_dirent64*>(buffer.get() + pos);
      if (d->d_reclen == 0) return EIO;  // a broken block would loop forever
      pos += d->d_reclen;
      if (IsDotOrDotDot(d->d_name)) continue;
      TDirEntryStat st;
      // Type and inode from the listing remain if statx fails below for a reason other than ENOENT
      // or ENOSYS, such as denied access.
      st.Mode = ModeOfType(d->d_type);
      st.Inode = d->d_ino;
      AddEntry(out, d->d_name, st);
      out.Names.push_back('\0');
    }
    if (cancelled()) break;
  }

  // Entries to leave out: deleted since the listing, or not reached before a cancel.
  const size_t count = out.Entries.size();
  // Bytes rather than vector<bool>: neighbouring bits share storage, so threads marking different
  // entries would race.
  std::vector<uint8_t> drop(count, 0);
  std::atomic<bool> noStatx{false};
  auto statRange = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      // Looks at the flag once per 64 entries. On a cancel the rest of this range is dropped,
      // since those entries hold only what the listing said.
      if ((i & 63) == 0 && cancelled()) {
        std::fill(drop.begin() + static_cast<ptrdiff_t>(i), drop.begin() + static_cast<ptrdiff_t>(to), 1);
        return;
      }
      TDirEntry& e = out.Entries[i];
      struct statx sx;
      if (statx(fd, out.Names.data() + e.NameOffset, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask,
                &sx) == 0) {
        FromStatx(sx, e.Stat);
      } else if (errno == ENOENT) {
        drop[i] = 1;
      } else if (errno == ENOSYS) {
        noStatx.store(true, std::memory_order_relaxed);
        drop[i] = 1;
      }
    }
  };
  if (sharer && count >= kShareFrom) {
    // Share must not return before all of [0, count) is done: statRange refers to locals of this
    // call, and drop is read right after.
    sharer->Share(count, statRange);
  } else {
    statRange(0, count);
  }
  // One ENOSYS spoils the whole listing, so it is emptied rather than returned half filled.
  if (noStatx.load()) {
    gNoStatx.store(true, std::memory_order_relaxed);
    out.Clear();
    return ENOSYS;
  }
  // Closes the gaps in place and keeps the order. Names is not compacted, so it still holds the
  // dropped names and must be read through each entry's offset and length.
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i)
    if (!drop[i]) out.Entries[kept++] = out.Entries[i];
  out.Entries.resize(kept);
  return 0;
}

// Takes a path and opens the folder itself. Names are stored here without a terminating 0, so
// readers must go by NameLength. A cancel ends the loop early and returns 0 with the entries found
// so far.
int TDirLister::ListFolderOlder(const std::string& path, bool follow, TDirListing& out,
                                const std::atomic<bool>* cancel) const {
  out.Clear();
  const int dirFd = OpenFolderPath(AT_FDCWD, path, follow);
  if (dirFd < 0) return -dirFd;
  // On success dir owns dirFd and closedir closes it; only the failure path closes it directly.
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    const int err = errno;
    close(dirFd);
    return err;
  }
  const int fd = dirfd(dir);
  size_t count = 0;
  int err = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* d = readdir(dir);
    if (!d) {
      err = errno;
      break;
    }
    if (IsDotOrDotDot(d->d_name)) continue;
    struct stat st;
    TDirEntryStat es;
    if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      FromStat(st, es);
    } else if (errno == ENOENT) {
      continue;
    } else {
      es.Mode = ModeOfType(d->d_type);
      es.Inode = d->d_ino;
    }
    AddEntry(out, d->d_name, es);
    // Looks at the flag after every 256th entry added.
    if ((++count & 255) == 0 && cancel && cancel->load(std::memory_order_relaxed)) break;
  }
  closedir(dir);
  if (err) out.Clear();
  return err;
}

int TDirLister::StatPath(const std::string& path, TDirEntryStat& out, bool follow) const {
  out = TDirEntryStat{};
  struct statx sx;
  const int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  if (!gNoStatx.load(std::memory_order_relaxed)) {
    if (statx(AT_FDCWD, path.c_str(), flags, kStatxMask, &sx) == 0) {
      FromStatx(sx, out);
      return 0;
    }
    // Real failures such as ENOENT are final; only a missing statx leads on to the older calls.
    if (errno != ENOSYS) return errno;
    gNoStatx.store(true, std::memory_order_relaxed);
  }
  struct stat st;
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return errno;
  FromStat(st, out);
  return 0;
}

const TDirLister& SystemDirLister() {
  static const TDirLister lister;
  return lister;
}

// Reads the tracer's process number from the status text, where 0 means none. If the file cannot
// be opened or has no such line, the answer is false.
bool DebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::strtol(line + 10, nullptr, 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

// Counts the processors this thread may run on, which can be fewer than the machine has: bound to
// 2 of 8, it gives 2. If the affinity mask cannot be read, the number online is used. The result
// is at least 1.
int UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace quarnel::platform
