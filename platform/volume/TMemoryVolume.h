#pragma once
// An in-memory volume for tests: a byte buffer, with faults that can be switched on
// (a range whose reads fail, reads cut short).

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/volume/TVolume.h"

namespace quarnel::platform {

class TMemoryVolume final : public TVolume {
public:
  explicit TMemoryVolume(std::vector<uint8_t> bytes, std::string path = "memory")
      : Bytes(std::move(bytes)), FPath(std::move(path)) {}

  TReadOutcome ReadAt(uint64_t offset, std::span<uint8_t> dest) override {
    ++Reads;
    TReadOutcome out;
    if (offset >= Bytes.size()) return out;
    size_t n = std::min<uint64_t>(dest.size(), Bytes.size() - offset);
    if (MaxRead && n > MaxRead) n = MaxRead;
    if (offset + n > FailFrom && offset < FailTo) {
      n = offset >= FailFrom ? 0 : static_cast<size_t>(FailFrom - offset);
      out.Errno = EIO;
    }
    std::memcpy(dest.data(), Bytes.data() + offset, n);
    out.Bytes = n;
    return out;
  }
  uint64_t Size() const override { return Bytes.size(); }
  const std::string& Path() const override { return FPath; }

  std::vector<uint8_t> Bytes;
  // Reads that touch [FailFrom, FailTo) deliver only the bytes before FailFrom and fail with EIO.
  uint64_t FailFrom = UINT64_MAX;
  uint64_t FailTo = UINT64_MAX;
  size_t MaxRead = 0;  // when set, every read delivers at most this many bytes
  std::atomic<size_t> Reads{0};

private:
  std::string FPath;
};

}  // namespace quarnel::platform
