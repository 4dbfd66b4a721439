/*
 * Small writes gather in FBuffer and reach the temporary file through Flush and WriteAll. The
 * first error fills FError and turns Ok false, after which further writes do nothing and Commit
 * skips on to closing the descriptor without renaming. The destructor clears away whatever Commit
 * did not turn into the target.
 */
#include "platform/files/TOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quarnel::platform {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr uint64_t kEarlySyncBytes = 8 << 20;

std::string FolderOf(const std::string& path) {
  const size_t at = path.rfind('/');
  if (at == std::string::npos) return ".";
  return at == 0 ? "/" : path.substr(0, at);
}

mode_t CurrentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

TOutputFile::TOutputFile(std::string target) : FTarget(std::move(target)) {
  const size_t at = FTarget.rfind('/');
  const std::string name = at == std::string::npos ? FTarget : FTarget.substr(at + 1);
  // An empty path, or one ending in a slash, names no file; FFd stays -1, so a later Commit
  // returns false.
  if (name.empty()) {
    FError = "Could not create " + FTarget + ": no file name";
    return;
  }
  std::string pattern = FolderOf(FTarget) + "/." + name + ".XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  FFd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (FFd < 0) {
    Fail("Could not create " + FTarget, errno);
    return;
  }
  // Set only once the file exists, so after a failed creation the destructor has nothing to
  // unlink.
  FTemp = buf.data();
  FBuffer.reserve(kBufferSize);
}

TOutputFile::~TOutputFile() {
  if (FFd >= 0) ::close(FFd);
  if (!FTemp.empty()) ::unlink(FTemp.c_str());
}

void TOutputFile::Fail(const std::string& what, int error) {
  if (FError.empty()) FError = what + ": " + std::strerror(error);
}

bool TOutputFile::Flush() {
  WriteAll(FBuffer);
  FBuffer.clear();
  return Ok();
}

void TOutputFile::WriteAll(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0 && Ok()) {
    const ssize_t n = ::write(FFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // write may take only part of the bytes, so the loop carries on from p. A result of 0 is
    // reported as a full disk, or the loop could spin forever.
    if (n <= 0) {
      Fail("Could not write " + FTarget, n < 0 ? errno : ENOSPC);
      break;
    }
    p += n;
    left -= size_t(n);
    FWrittenBytes += uint64_t(n);
  }
  // The disk starts on what is written while the rest is made, so the sync at the end has
  // little left to wait for. Only a hint: the sync reports any failure.
  if (Ok() && FWrittenBytes - FSyncedBytes >= kEarlySyncBytes) {
    ::sync_file_range(FFd, off64_t(FSyncedBytes), off64_t(FWrittenBytes - FSyncedBytes),
                      SYNC_FILE_RANGE_WRITE);
    FSyncedBytes = FWrittenBytes;
  }
}

void TOutputFile::Write(std::string_view bytes) {
  if (!Ok()) return;
  // With 60000 bytes buffered, 10000 more would pass 65536, so the buffer goes out first and keeps
  // the order; a piece of 64 KiB or more then skips the buffer.
  if (FBuffer.size() + bytes.size() > kBufferSize) {
    if (!Flush()) return;
    if (bytes.size() >= kBufferSize) {
      WriteAll(bytes);
      return;
    }
  }
  FBuffer.append(bytes);
}

bool TOutputFile::Commit() {
  if (FFd < 0) return false;
  if (Ok()) Flush();
  // mkostemp creates the file as 0600; a umask of 022 makes it 0644 here, like an ordinarily
  // created file.
  if (Ok() && ::fchmod(FFd, 0666 & ~CurrentUmask()) != 0) Fail("Could not write " + FTarget, errno);
  // Must precede the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  if (Ok() && ::fsync(FFd) != 0) Fail("Could not write " + FTarget, errno);
  const int closed = ::close(FFd);
  FFd = -1;
  if (Ok() && closed != 0) Fail("Could not write " + FTarget, errno);
  if (Ok() && ::rename(FTemp.c_str(), FTarget.c_str()) != 0) Fail("Could not write " + FTarget, errno);
  if (Ok()) FTemp.clear();  // it is the target now
  return Ok();
}

bool CreateParentFolders(const std::string& path, std::string* errorText) {
  const std::string folder = FolderOf(path);
  std::string part;
  size_t from = 0;
  while (from <= folder.size()) {
    size_t at = folder.find('/', from);
    if (at == std::string::npos) at = folder.size();
    part = folder.substr(0, at);
    from = at + 1;
    if (part.empty()) continue;
    // EEXIST also covers a plain file of that name, which is why the stat below checks that the
    // folder really is one.
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      if (errorText) *errorText = "Could not create the folder " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (errorText) *errorText = "Could not create the folder " + folder + ": " + std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

}  // namespace quarnel::platform
