/*
 * Keeps a non-blocking shared flock alive by holding its descriptor open, so the descriptor itself
 * is the record of the lock.
 */
#include "platform/process/TNamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarnel::platform {

bool TNamedLock::Acquire(const std::string& folder, const std::string& name, std::string* error) {
  // An earlier lock is dropped first, so a failed call leaves this object holding none.
  Release();
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (folder.empty()) return fail("no runtime folder");
  const std::string path = folder + "/" + name;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(path + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    // Saved first because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return fail(path + ": " + std::strerror(e));
  }
  fd_ = fd;
  return true;
}

void TNamedLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor drops the lock
  fd_ = -1;
}

}  // namespace quarnel::platform
