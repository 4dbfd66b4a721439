#include "platform/shell/FreedesktopTrash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/DebugLog.h"
#include "platform/UserFolders.h"

namespace quarnel::platform {

namespace {

// Names tried for one item before giving up ("name", "name.2", ...).
constexpr int kMaxNameTries = 10000;

std::string Errno() { return std::strerror(errno); }

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

// A real folder (no link) owned by uid.
bool IsOwnFolder(const std::string& path, uid_t uid) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

// Makes path and the missing folders above it, each 0700.
bool MakeFolders(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (path != "/" && !MakeFolders(ParentOf(path))) return false;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The device of path, or of the nearest folder above it that exists.
std::optional<dev_t> DeviceAt(std::string path) {
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return st.st_dev;
    if (errno != ENOENT || path == "/") return std::nullopt;
    path = ParentOf(path);
  }
}

// The highest folder above `folder` (itself included) on the device dev.
std::string TopOfDevice(std::string folder, dev_t dev) {
  while (folder != "/") {
    const std::string up = ParentOf(folder);
    struct stat st;
    if (stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    folder = up;
  }
  return folder;
}

// An opened sub-folder of trash ("files", "info"), made when missing; -1 when it is no real
// folder.
int OpenTrashPart(const std::string& trash, const char* part) {
  const std::string path = JoinPath(trash, part);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The rename into files/ that never replaces an entry there. 1 moved, 0 the name is taken,
// -1 failed (errno).
int RenameNoReplace(const std::string& from, int filesDir, const std::string& name) {
  if (renameat2(AT_FDCWD, from.c_str(), filesDir, name.c_str(), RENAME_NOREPLACE) == 0) return 1;
  if (errno == EEXIST) return 0;
  if (errno != EINVAL) return -1;
  // A file system without the flag: the info file's exclusive name already reserves this
  // name, so an entry here is a leftover that must not be replaced.
  struct stat st;
  if (fstatat(filesDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
  return renameat(AT_FDCWD, from.c_str(), filesDir, name.c_str()) == 0 ? 1 : -1;
}

}  // namespace

TTrashSettings CurrentTrashSettings() {
  TTrashSettings s;
  s.uid = getuid();
  s.dataHome = XdgBaseFolder("XDG_DATA_HOME", ".local/share", "/");
  return s;
}

std::string EscapeTrashPath(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TrashInfoText(const std::string& escapedPath, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + escapedPath + "\nDeletionDate=" + date + "\n";
}

std::optional<std::string> TopdirTrash(const std::string& topdir, uid_t uid, std::string& error) {
  const std::string id = std::to_string(uid);
  const std::string shared = JoinPath(topdir, ".Trash");
  struct stat st;
  if (lstat(shared.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
      const std::string mine = JoinPath(shared, id);
      if ((mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(mine, uid)) return mine;
    } else {
      // Anyone could have put a link or an open folder there: it is not trusted.
      DebugLog(shared + " is not used as a Trash: it is " +
               (S_ISLNK(st.st_mode)   ? "a link"
                : S_ISDIR(st.st_mode) ? "not sticky"
                                      : "no folder"));
    }
  }
  const std::string own = JoinPath(topdir, ".Trash-" + id);
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    error = own + " cannot be made: " + Errno();
    return std::nullopt;
  }
  if (!IsOwnFolder(own, uid)) {
    error = own + " is not a folder of this user (a link, a file or someone else's)";
    return std::nullopt;
  }
  return own;
}

TTrashOutcome MoveToTrash(const std::string& path, const TTrashSettings& settings) {
  TTrashOutcome out;
  auto fail = [&out, &path](const std::string& why) {
    out.error = path + ": " + why;
    return out;
  };
  if (path.empty() || path[0] != '/') return fail("not an absolute path");
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") return fail("names no item that can be moved");
  struct stat item;
  if (lstat(path.c_str(), &item) != 0) return fail(Errno());
  char resolved[PATH_MAX];
  if (!realpath(ParentOf(path).c_str(), resolved)) return fail(Errno());
  const std::string parent = resolved;
  const std::string full = JoinPath(parent, name);
  struct stat up;
  if (stat(parent.c_str(), &up) != 0) return fail(Errno());
  if (up.st_dev != item.st_dev) return fail("a mount point cannot be moved to the Trash");

  // Which trash: the home one on its own file system, else the one at the top of the item's.
  const std::string homeTrash = JoinPath(settings.dataHome, "Trash");
  std::string infoPath;
  const std::optional<dev_t> homeDev = settings.dataHome.empty() ? std::nullopt : DeviceAt(homeTrash);
  if (homeDev && *homeDev == item.st_dev) {
    if (!MakeFolders(homeTrash)) return fail(homeTrash + " cannot be made: " + Errno());
    out.trashDir = homeTrash;
    infoPath = full;
  } else {
    const std::string topdir = TopOfDevice(parent, item.st_dev);
    std::string why;
    const std::optional<std::string> trash = TopdirTrash(topdir, settings.uid, why);
    if (!trash) return fail("no Trash can be used on its file system: " + why);
    out.trashDir = *trash;
    infoPath = topdir == "/" ? full.substr(1) : full.substr(topdir.size() + 1);
  }

  const int filesDir = OpenTrashPart(out.trashDir, "files");
  const int infoDir = filesDir < 0 ? -1 : OpenTrashPart(out.trashDir, "info");
  struct TClose {
    int a, b;
    ~TClose() {
      if (a >= 0) close(a);
      if (b >= 0) close(b);
    }
  } closer{filesDir, infoDir};
  if (filesDir < 0 || infoDir < 0) return fail(out.trashDir + " holds no usable files/ and info/ folders");

  const std::string info =
      TrashInfoText(EscapeTrashPath(infoPath), settings.now ? settings.now() : std::time(nullptr));
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string candidate = n == 1 ? name : name + '.' + std::to_string(n);
    const std::string infoName = candidate + ".trashinfo";
    // The info file first, exclusively: it reserves the name and tells where the item came from.
    const int fd =
        openat(infoDir, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail("its info file cannot be written in " + out.trashDir + ": " + Errno());
    }
    const bool written = WriteAll(fd, info);
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
      const std::string why = Errno();
      unlinkat(infoDir, infoName.c_str(), 0);
      return fail("its info file cannot be written in " + out.trashDir + ": " + why);
    }
    const int moved = RenameNoReplace(full, filesDir, candidate);
    if (moved == 1) {
      out.ok = true;
      out.trashedName = candidate;
      return out;
    }
    const int why = errno;
    unlinkat(infoDir, infoName.c_str(), 0);
    if (moved == 0) continue;
    if (why == EXDEV)
      return fail("it cannot be moved into " + out.trashDir +
                  " without leaving its file system (a bind mount?); nothing was moved or copied");
    return fail(std::string("it cannot be moved into ") + out.trashDir + ": " + std::strerror(why));
  }
  return fail("every name in " + out.trashDir + " is taken");
}

}  // namespace quarnel::platform
