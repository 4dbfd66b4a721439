/*
 * Finds the NTFS sources this process cannot open, asks the privilege layer for each, and keeps
 * the granted descriptors in one map keyed by device path. MissingDevices skips what the map
 * holds, so a kept grant is not asked for again. The map owns its descriptors until the destructor
 * closes them.
 */
#include "platform/privilege/TVolumeGrants.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace quarnel::platform {

namespace {

int Rank(TElevationStatus s) {
  switch (s) {
    case TElevationStatus::Declined:
      return 3;
    case TElevationStatus::Unavailable:
      return 2;
    case TElevationStatus::Failed:
      return 1;
    case TElevationStatus::Granted:
      break;
  }
  return 0;
}

}  // namespace

TVolumeGrants::~TVolumeGrants() {
  for (const auto& [device, fd] : fds_) close(fd);
}

std::vector<std::string> TVolumeGrants::MissingDevices(const TDriveTable& table) const {
  std::vector<std::string> missing;
  for (const TDrive& d : table.Drives()) {
    if (!d.isNtfs || d.isBind || d.source.empty() || Holds(d.source)) continue;
    if (std::find(missing.begin(), missing.end(), d.source) != missing.end()) continue;
    // Only a probe: the descriptor is closed at once and nothing is stored.
    const int fd = privilege_.OpenOwn(d.source);
    if (fd >= 0) {
      close(fd);
      continue;
    }
    missing.push_back(d.source);
  }
  return missing;
}

TGrantOutcome TVolumeGrants::AskForMissing(const TDriveTable& table) {
  TGrantOutcome outcome;
  for (const std::string& device : MissingDevices(table)) {
    ++outcome.asked;
    TDeviceOpenResult r = privilege_.OpenAuthorised(device);
    if (r.status == TElevationStatus::Granted && r.fd >= 0) {
      Keep(device, r.fd);
      ++outcome.granted;
      continue;
    }
    if (r.fd >= 0) close(r.fd);
    // Granted without a descriptor counts as Failed.
    const TElevationStatus refusal =
        r.status == TElevationStatus::Granted ? TElevationStatus::Failed : r.status;
    // Strictly greater, so the first message of a rank stays: Failed, Unavailable, Failed rank 1,
    // 2, 1 and the second is reported.
    if (Rank(refusal) > Rank(outcome.refusal)) {
      outcome.refusal = refusal;
      outcome.message = r.message;
    }
    // A user who declines is not asked again for every other drive in the same breath.
    if (refusal == TElevationStatus::Declined) break;
  }
  return outcome;
}

int TVolumeGrants::Duplicate(const std::string& device) const {
  const auto it = fds_.find(device);
  // The duplicate shares its file offset with the kept descriptor, so lseek or read on one moves
  // both.
  return it == fds_.end() ? -1 : fcntl(it->second, F_DUPFD_CLOEXEC, 0);
}

void TVolumeGrants::Keep(const std::string& device, int fd) {
  if (fd < 0) return;
  const auto it = fds_.find(device);
  if (it != fds_.end()) close(it->second);
  fds_[device] = fd;
}

}  // namespace quarnel::platform
