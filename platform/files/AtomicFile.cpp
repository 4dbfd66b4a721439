/*
 * Reads a file into one string, and replaces a file through a temporary sibling. Each function
 * holds one descriptor and closes it on the way out. Failures go through SetError, which formats
 * errno and so has to run before another call can change it.
 */
#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarnel::platform {

namespace {

void SetError(std::string* errorText, const std::string& what, const std::string& path) {
  if (errorText) *errorText = what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* errorText) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(errorText, "cannot open", path);
    return std::nullopt;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetError(errorText, "cannot read", path);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* errorText) {
  mode_t mode = 0644;
  struct stat st {};
  // An existing target lends all its mode bits. A new file gets exactly 0644, because fchmod is
  // not subject to the umask.
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    SetError(errorText, "cannot create a temporary file for", path);
    return false;
  }
  bool ok = fchmod(fd, mode) == 0;
  // write may take fewer bytes than offered, so done advances by what was taken.
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Flushed before the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  ok = ok && fsync(fd) == 0;
  if (!ok) SetError(errorText, "cannot write", temp);
  // close can still report a write error. It runs after a failure too, and "&& ok" then keeps the
  // first error text.
  if (close(fd) != 0 && ok) {
    SetError(errorText, "cannot write", temp);
    ok = false;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    SetError(errorText, "cannot replace", path);
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace quarnel::platform
