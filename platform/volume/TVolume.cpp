/*
 * Opens a path, or takes a ready descriptor, and wraps it as a volume read with pread.
 * OpenVolumeFile lets OpenSourceFile check what the path is, then hands the descriptor to
 * OpenVolumeDescriptor, which measures it and builds a TFileVolume. From then on that object owns
 * the descriptor and closes it when destroyed; the error returns before that close it themselves.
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
  // A copy would close the same descriptor twice.
  TFileVolume(const TFileVolume&) = delete;
  TFileVolume& operator=(const TFileVolume&) = delete;

  // pread takes its position as an argument and leaves the descriptor's own alone, so concurrent
  // calls share no changing state as long as their buffers differ.
  TReadOutcome ReadAt(uint64_t offset, std::span<uint8_t> dest) override {
    TReadOutcome out;
    if (offset >= FSize) return out;
    // Never read past the volume's end into whatever follows it on the disk.
    size_t want = dest.size();
    // offset < FSize holds here, so the subtraction cannot wrap. With FSize 1000, offset 900 and a
    // 512-byte buffer, want becomes 100.
    if (want > FSize - offset) want = static_cast<size_t>(FSize - offset);
    while (out.Bytes < want) {
      const ssize_t n = ::pread(FFd, dest.data() + out.Bytes, want - out.Bytes,
                                static_cast<off_t>(FOffset + offset + out.Bytes));
      if (n < 0) {
        if (errno == EINTR) continue;
        out.Errno = errno;
        break;
      }
      // End of file before FSize, as when an image shrinks after opening: the outcome is short
      // with Errno 0.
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

const char* KindOfMode(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISBLK(mode)) return "a block device";
  return "no regular file";
}

}  // namespace

TOpenSourceResult OpenSourceFile(const std::string& path, bool allowBlockDevice) {
  TOpenSourceResult r;
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer for good.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (fd < 0) {
    // Saved at once, since the stat below can overwrite errno.
    r.Errno = errno;
    // A socket cannot be opened at all (ENXIO); say what it is.
    if (r.Errno == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      r.Error = "Cannot read " + path + ": it is a socket, not a file";
    } else {
      r.Error = "Cannot open " + path + ": " + std::strerror(r.Errno);
    }
    return r;
  }
  if (::fstat(fd, &st) != 0) {
    r.Errno = errno;
    ::close(fd);
    r.Error = "Cannot examine " + path + ": " + std::strerror(r.Errno);
    return r;
  }
  if (!S_ISREG(st.st_mode) && !(allowBlockDevice && S_ISBLK(st.st_mode))) {
    ::close(fd);
    r.Errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    r.Error = "Cannot read " + path + ": it is " + KindOfMode(st.st_mode) + ", not a file" +
              (allowBlockDevice ? " or block device" : "");
    return r;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Clears only O_NONBLOCK and keeps the other status flags; a failure of either fcntl is ignored.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  r.Fd = fd;
  return r;
}

TOpenVolumeResult OpenVolumeDescriptor(int fd, const std::string& path, uint64_t byteOffset) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Failure("Cannot examine", path, err);
  }
  uint64_t size = 0;
  // st_size does not give the capacity of a block device, so the kernel is asked for it in bytes.
  if (S_ISBLK(st.st_mode)) {
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
      // Taken before close, which may set errno itself.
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
  // Keeps size - byteOffset from wrapping round to a huge volume. An offset equal to size is
  // accepted and gives a volume of 0 bytes, whose reads deliver nothing.
  if (byteOffset > size) {
    ::close(fd);
    return Failure("Offset lies beyond the end of", path, EINVAL);
  }
  TOpenVolumeResult r;
  r.Volume = std::make_unique<TFileVolume>(fd, path, byteOffset, size - byteOffset);
  return r;
}

TOpenVolumeResult OpenVolumeFile(const std::string& path, uint64_t byteOffset) {
  TOpenSourceResult opened = OpenSourceFile(path, true);
  if (opened.Fd < 0) {
    TOpenVolumeResult r;
    r.Errno = opened.Errno;
    r.Error = std::move(opened.Error);
    return r;
  }
  return OpenVolumeDescriptor(opened.Fd, path, byteOffset);
}

}  // namespace quarnel::platform
