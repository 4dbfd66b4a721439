#pragma once
// Byte access to one NTFS volume: a block device or an image file, optionally starting at a
// byte offset inside it (a partition of a disk image). Reads are positional (pread), buffered
// by the page cache; nothing is written. Also used for master-file-table dump files, which
// are read the same way.
//
// ReadAt may be called from several threads at once (the table read's parse threads).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quarnel::platform {

// What one read delivered: Bytes < the size asked means the volume ended there (Errno 0)
// or a read failed (Errno set). What was not delivered is left untouched in the buffer.
struct TReadOutcome {
  size_t Bytes = 0;
  int Errno = 0;
};

class TVolume {
public:
  virtual ~TVolume() = default;
  // Reads dest.size() bytes from byte offset (relative to the volume's start), retrying
  // partial reads until done, the end or an error.
  virtual TReadOutcome ReadAt(uint64_t offset, std::span<uint8_t> dest) = 0;
  // Bytes from the volume's start to the end of the device or file.
  virtual uint64_t Size() const = 0;
  // The path, for messages.
  virtual const std::string& Path() const = 0;
};

struct TOpenVolumeResult {
  std::unique_ptr<TVolume> Volume;  // null on failure
  std::string Error;                // what failed, with the system's error text
  int Errno = 0;
};

// Opens a block device or a regular file read-only; the volume starts at byteOffset.
// Anything else (a named pipe, a socket, a character device, a folder) is refused without
// waiting on it.
TOpenVolumeResult OpenVolumeFile(const std::string& path, uint64_t byteOffset);

// Opens a source file for reading without ever blocking on what it turns out to be: a
// descriptor (blocking again) when path is a regular file, or a block device when allowed;
// else -1 with error saying what path is instead. The caller closes the descriptor.
struct TOpenSourceResult {
  int Fd = -1;
  std::string Error;
  int Errno = 0;
};
TOpenSourceResult OpenSourceFile(const std::string& path, bool allowBlockDevice);

// Takes over a descriptor that is already open for reading (one handed back by UDisks2 or
// the privileged helper); it is closed with the volume, also when this fails.
TOpenVolumeResult OpenVolumeDescriptor(int fd, const std::string& path, uint64_t byteOffset);

}  // namespace quarnel::platform
