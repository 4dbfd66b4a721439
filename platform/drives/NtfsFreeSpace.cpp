/*
 * Looks the root up in the drive table, opens its device read-only and lets the registered counter
 * work out the free bytes.
 */
#include "platform/drives/NtfsFreeSpace.h"

#include <fcntl.h>
#include <unistd.h>

namespace quarnel::platform {

namespace {

TNtfsBitmapFreeSpaceCounter gCounter;

}  // namespace

void SetNtfsBitmapFreeSpaceCounter(TNtfsBitmapFreeSpaceCounter counter) { gCounter = std::move(counter); }

bool GetNtfsFreeAndReservedBytes(const TDriveTable& table, std::string_view root, uint64_t& freeBytes,
                                 uint64_t& reservedBytes) {
  // Cleared first so that every early return leaves both outputs at 0.
  freeBytes = 0;
  reservedBytes = 0;
  const TDrive* d = table.Find(root);
  if (!d || !d->isNtfs || !gCounter) return false;
  const int fd = open(d->source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The descriptor is lent: it is closed here whatever the counter answers.
  const auto counted = gCounter(fd);
  close(fd);
  if (!counted) return false;
  freeBytes = *counted;
  return true;
}

}  // namespace quarnel::platform
