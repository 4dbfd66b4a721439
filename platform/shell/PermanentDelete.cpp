#include "platform/shell/PermanentDelete.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

namespace quarnel::platform {

namespace {

// Deeper trees would run out of descriptors first; what lies below is reported, not removed.
constexpr int kMaxDepth = 900;
constexpr uint64_t kTickEvery = 64;

struct TEntryId {
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;
  uint64_t mountId = 0;
  bool hasMountId = false;
  bool mountRoot = false;
};

std::string ErrorText(int error) { return std::generic_category().message(error); }

// flags: AT_EMPTY_PATH to describe dirFd itself. Never follows a link, never triggers an
// automount.
bool StatEntry(int dirFd, const char* name, int flags, TEntryId& id, int& error) {
  struct statx sx {};
  if (statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_MNT_ID,
            &sx) != 0) {
    error = errno;
    return false;
  }
  id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  id.ino = sx.stx_ino;
  id.mode = sx.stx_mode;
  id.hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
  id.mountId = sx.stx_mnt_id;
  id.mountRoot =
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  return true;
}

// A bind mount of the same file system keeps the device number, so the mount id and the
// mount-root flag are asked as well.
bool OnOtherMount(const TEntryId& e, const TEntryId& root) {
  return e.mountRoot || e.dev != root.dev || (e.hasMountId && root.hasMountId && e.mountId != root.mountId);
}

// "/a//b/" -> "/a/b"; none for a relative path, a "." or ".." component or an embedded NUL
// (which would make the system call see a different path than the one shown).
std::optional<std::string> NormalisePath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i == start) break;
    const std::string_view part(path.data() + start, i - start);
    if (part == "." || part == "..") return std::nullopt;
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

std::string RealOrLexical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (real) return real.get();
  return NormalisePath(path).value_or(path);
}

// The folder an open descriptor stands for, as the kernel resolved it when it was opened;
// the name, re-resolved, could meanwhile lead elsewhere.
std::string RealPathOfDescriptor(int fd, const std::string& fallback) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size() || buffer[0] != '/') return RealOrLexical(fallback);
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

bool IsSameOrAbove(const std::string& candidate, const std::string& root) {
  if (candidate == root) return true;
  return root.size() > candidate.size() && root.compare(0, candidate.size(), candidate) == 0 &&
         root[candidate.size()] == '/';
}

struct TCloseDir {
  void operator()(DIR* d) const { closedir(d); }
};

class TDescriptor {
public:
  explicit TDescriptor(int fd = -1) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

class TDeleteWalk {
public:
  TDeleteWalk(const TDeleteRules& rules, TDeleteOutcome& out, const TEntryId& root)
      : rules_(rules), out_(out), root_(root) {}

  // Removes `name` of dirFd, already described by id; a folder is emptied first.
  void RemoveEntry(int dirFd, const std::string& name, const TEntryId& id, const std::string& path,
                   int depth) {
    if (stop_) return;
    if (OnOtherMount(id, root_)) {
      Fail(path, "a mount point, not crossed");
      return;
    }
    if (S_ISDIR(id.mode)) {
      RemoveFolder(dirFd, name, id, path, depth);
      return;
    }
    if (unlinkat(dirFd, name.c_str(), 0) != 0) {
      Fail(path, ErrorText(errno));
      return;
    }
    Removed();
  }

private:
  void RemoveFolder(int dirFd, const std::string& name, const TEntryId& id, const std::string& path,
                    int depth) {
    const size_t failuresBefore = FailureCount();
    EmptyFolder(dirFd, name, id, path, depth);
    if (stop_) return;
    if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
      const int e = errno;
      // A folder left non-empty by a failure inside is already explained by that failure.
      if (!((e == ENOTEMPTY || e == EEXIST) && FailureCount() > failuresBefore)) Fail(path, ErrorText(e));
      return;
    }
    Removed();
  }

  void EmptyFolder(int dirFd, const std::string& name, const TEntryId& id, const std::string& path,
                   int depth) {
    if (depth >= kMaxDepth) {
      Fail(path, "nested too deeply");
      return;
    }
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      Fail(path, ErrorText(errno));
      return;
    }
    std::unique_ptr<DIR, TCloseDir> dir(fdopendir(fd));
    if (!dir) {
      const int e = errno;
      close(fd);
      Fail(path, ErrorText(e));
      return;
    }
    // What was opened must be what was looked at: a folder replaced by another (or by a
    // mount) between the two is left alone.
    TEntryId opened;
    int error = 0;
    if (!StatEntry(fd, "", AT_EMPTY_PATH, opened, error)) {
      Fail(path, ErrorText(error));
      return;
    }
    if (opened.dev != id.dev || opened.ino != id.ino || OnOtherMount(opened, root_)) {
      Fail(path, "changed while it was being deleted");
      return;
    }

    // The listing is read to the end before anything is removed: removing while reading may
    // make some file systems skip entries.
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = readdir(dir.get())) {
      const std::string_view n(e->d_name);
      if (n != "." && n != "..") names.emplace_back(n);
      errno = 0;
    }
    if (errno != 0) {
      Fail(path, "could not be listed: " + ErrorText(errno));
      return;
    }
    for (const std::string& n : names) {
      if (stop_) return;
      const std::string childPath = path + "/" + n;
      TEntryId child;
      if (!StatEntry(fd, n.c_str(), 0, child, error)) {
        if (error != ENOENT) Fail(childPath, ErrorText(error));  // gone already: nothing to do
        continue;
      }
      RemoveEntry(fd, n, child, childPath, depth + 1);
    }
  }

  size_t FailureCount() const { return out_.failures.size() + out_.unlistedFailures; }

  void Fail(const std::string& path, std::string what) {
    if (out_.failures.size() < kMaxListedDeleteFailures)
      out_.failures.push_back({path, std::move(what)});
    else
      ++out_.unlistedFailures;
  }

  void Removed() {
    ++out_.removed;
    if (rules_.keepGoing && out_.removed % kTickEvery == 0 && !rules_.keepGoing(out_.removed)) {
      out_.cancelled = true;
      stop_ = true;
    }
  }

  const TDeleteRules& rules_;
  TDeleteOutcome& out_;
  const TEntryId root_;
  bool stop_ = false;
};

TDeleteOutcome Refuse(const std::string& path, std::string why) {
  TDeleteOutcome out;
  out.refused = true;
  out.failures.push_back({path, std::move(why)});
  return out;
}

}  // namespace

std::string CurrentHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

TDeleteOutcome DeleteTreePermanently(const std::string& path, const TDeleteRules& rules) {
  const std::optional<std::string> clean = NormalisePath(path);
  if (!clean) return Refuse(path, "not a plain absolute path");
  if (*clean == "/") return Refuse(path, "the root folder is never deleted");

  const size_t slash = clean->rfind('/');
  const std::string parent = slash == 0 ? std::string("/") : clean->substr(0, slash);
  const std::string name = clean->substr(slash + 1);

  const TDescriptor parentFd(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (parentFd.get() < 0) return Refuse(path, ErrorText(errno));

  // Links above the target are followed (they are how the user reached it); the protected
  // folders are compared in their real form on both sides.
  const std::string realParent = RealPathOfDescriptor(parentFd.get(), parent);
  const std::string target = (realParent == "/" ? "" : realParent) + "/" + name;
  std::vector<std::string> protectedRoots = {"/"};
  const std::string home = rules.homeFolder.empty() ? CurrentHomeFolder() : rules.homeFolder;
  if (!home.empty()) protectedRoots.push_back(home);
  protectedRoots.insert(protectedRoots.end(), rules.protectedRoots.begin(), rules.protectedRoots.end());
  for (const std::string& root : protectedRoots) {
    if (root.empty()) continue;
    const std::string real = RealOrLexical(root);
    if (IsSameOrAbove(target, real))
      return Refuse(path, target == real ? "a protected folder (a scanned source or the home folder)"
                                         : "holds a protected folder (a scanned source or the home folder)");
  }

  TEntryId parentId, id;
  int error = 0;
  if (!StatEntry(parentFd.get(), "", AT_EMPTY_PATH, parentId, error)) return Refuse(path, ErrorText(error));
  if (!StatEntry(parentFd.get(), name.c_str(), 0, id, error)) return Refuse(path, ErrorText(error));
  if (OnOtherMount(id, parentId)) return Refuse(path, "a mount point");

  TDeleteOutcome out;
  TDeleteWalk walk(rules, out, id);
  walk.RemoveEntry(parentFd.get(), name, id, *clean, 0);
  return out;
}

}  // namespace quarnel::platform
