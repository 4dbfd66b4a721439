#pragma once
// What a read could do with one folder: list it whole, or not list it at all (and why). A
// record's ReadState holds one of the reasons below, and kReadBelowIncomplete on every
// folder above one that could not be read, so a view can mark a partial sub-tree at any
// level without walking it.

#include <cerrno>
#include <cstdint>

namespace quarnel::engine {

enum TReadState : uint8_t {
  kReadWhole = 0,
  kReadRefused = 1,   // no right to list it (EACCES, EPERM)
  kReadVanished = 2,  // gone between its parent's listing and its own (ENOENT, ENOTDIR)
  kReadFailed = 3,    // any other error of the listing
  kReadReasonMask = 0x0F,
  kReadBelowIncomplete = 0x80,  // a folder somewhere below could not be read
};

inline uint8_t ReadStateOfErrno(int err) {
  if (err == EACCES || err == EPERM) return kReadRefused;
  if (err == ENOENT || err == ENOTDIR) return kReadVanished;
  return kReadFailed;
}

// The reason as an English text (a translation key), empty for a folder read whole.
inline const char* ReadStateReason(uint8_t state) {
  switch (state & kReadReasonMask) {
    case kReadRefused:
      return "This folder could not be read: permission denied";
    case kReadVanished:
      return "This folder could not be read: it vanished during the scan";
    case kReadFailed:
      return "This folder could not be read";
    default:
      return (state & kReadBelowIncomplete) ? "Some folders below this one could not be read" : "";
  }
}

}  // namespace quarnel::engine
