/*
 * Keeps a snapshot of the non-system mounts and compares it with a fresh reading each time the
 * notifier fires. The constructor takes the first snapshot, so what is already mounted is not
 * announced. The open descriptor serves only for waiting; the contents are read anew through the
 * path.
 */
#include "app/ui/TComponentUSB.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/DebugLog.h"
#include "platform/drives/MountInfo.h"
#include "platform/drives/TDriveTable.h"
#include "platform/files/AtomicFile.h"

namespace quarnel::app {

TComponentUSB::TComponentUSB(QObject* owner, std::string mountInfoPath)
    : QObject(owner), path_(std::move(mountInfoPath)) {
  mounts_ = ReadMounts();
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  // The mount table is always readable, so a Read notifier would fire without end; the kernel
  // reports a change as an exceptional condition.
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TComponentUSB::CheckMountTable);
}

TComponentUSB::~TComponentUSB() {
  // The notifier must go before its descriptor is closed, or it would watch a number the system
  // may already have reused.
  notifier_.reset();
  if (fd_ >= 0) close(fd_);
}

std::set<std::pair<std::string, std::string>> TComponentUSB::ReadMounts() const {
  std::set<std::pair<std::string, std::string>> mounts;
  if (const auto text = platform::ReadWholeFile(path_))
    for (const auto& e : platform::ParseMountInfo(*text))
      if (!platform::IsSystemMount(e)) mounts.emplace(e.mountPoint, e.source);
  return mounts;
}

void TComponentUSB::CheckMountTable() {
  try {
    auto now = ReadMounts();
    // Entries are compared as pairs, so a new source on the same mount point counts as both an
    // arrival and a removal.
    const bool arrived =
        std::any_of(now.begin(), now.end(), [&](const auto& m) { return !mounts_.count(m); });
    const bool removed =
        std::any_of(mounts_.begin(), mounts_.end(), [&](const auto& m) { return !now.count(m); });
    // Stored before the signals go out, so a slot that calls CheckMountTable again does not get
    // the same change twice. Several new mounts in one reading give one arrival.
    mounts_ = std::move(now);
    if (arrived) emit OnUSBArrival(this);
    if (removed) emit OnUSBRemove(this);
  } catch (const std::exception& e) {
    // A slot must not throw into the event loop.
    platform::DebugLog(std::string("Mount table check failed: ") + e.what());
  }
}

}  // namespace quarnel::app
