/*
 * Opens a block device or regular file and serves positional reads from a window of it.
 * OpenVolumeFile opens the path and hands the descriptor to OpenVolumeDescriptor, which finds the
 * size, checks the offset and wraps both in a TFileVolume. From then on offsets count from the
 * window's start.
 */
#include "platform/volume/TVolume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarnel::platform {

namespace {

class TFileVolume final : public TVolume {
public:
  TFileVolume(int fd, std::string path, uint64_t offset, uint64_t size)
      : FFd(fd), FPath(std::move(path)), FOffset(offset), FSize(size) {}
  ~TFileVolume() override { ::close(FFd); }
  // A copy would close the same descriptor a second time.
  TFileVolume(const TFileVolume&) = delete;
  TFileVolume& operator=(const TFileVolume&) = delete;

  TReadOutcome ReadAt(uint64_t offset, std::span<uint8_t> dest) override {
    TReadOutcome out;
    if (offset >= FSize) return out;
    // Never read past the volume's end into whatever follows it on the disk.
    size_t want = dest.size();
    // The subtraction can't wrap, since offset is below FSize here. With FSize 1000 and offset
    // 900, a request for 512 bytes shrinks to 100.
    if (want > FSize - offset) want = static_cast<size_t>(FSize - offset);
    while (out.Bytes < want) {
      // pread leaves the descriptor's file position alone, so parallel reads don't disturb each
      // other.
      const ssize_t n = ::pread(FFd, dest.data() + out.Bytes, want - out.Bytes,
                                static_cast<off_t>(FOffset + offset + out.Bytes));
      if (n < 0) {
        if (errno == EINTR) continue;
        out.Errno = errno;
        break;
      }
      // The data ended before FSize, as when a file shrank after opening: a short count with Errno
      // 0.
      if (n == 0) break;
      out.Bytes += static_cast<size_t>(n);
    }
    return out;
  }
  uint64_t Size() const override { return FSize; }
  const std::string& Path() const override { return FPath; }

private:
  int FFd;
  std::string FPath;
  uint64_t FOffset;
  uint64_t FSize;
};

TOpenVolumeResult Failure(const std::string& what, const std::string& path, int err) {
  TOpenVolumeResult r;
  r.Errno = err;
  r.Error = what + " " + path + ": " + std::strerror(err);
  return r;
}

}  // namespace

TOpenVolumeResult OpenVolumeDescriptor(int fd, const std::string& path, uint64_t byteOffset) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return Failure("Cannot examine", path, err);
  }
  uint64_t size = 0;
  if (S_ISBLK(st.st_mode)) {
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
      const int err = errno;
      ::close(fd);
      return Failure("Cannot get the size of", path, err);
    }
  } else if (S_ISREG(st.st_mode)) {
    size = static_cast<uint64_t>(st.st_size);
  } else {
    ::close(fd);
    return Failure("Not a block device or file:", path, ENODEV);
  }
  // An offset equal to the size passes and gives an empty volume; a larger one would make the
  // subtraction below wrap.
  if (byteOffset > size) {
    ::close(fd);
    return Failure("Offset lies beyond the end of", path, EINVAL);
  }
  TOpenVolumeResult r;
  r.Volume = std::make_unique<TFileVolume>(fd, path, byteOffset, size - byteOffset);
  return r;
}

TOpenVolumeResult OpenVolumeFile(const std::string& path, uint64_t byteOffset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("Cannot open", path, errno);
  return OpenVolumeDescriptor(fd, path, byteOffset);
}

}  // namespace quarnel::platform
