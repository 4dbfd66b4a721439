/*
 * Finds a drive's label by two routes. The first searches a folder of links named after labels for
 * one that leads to the drive's device; the second, for NTFS drives, lends the open device to the
 * registered name reader. An empty label counts as none on either route.
 */
#include "platform/drives/VolumeLabel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quarnel::platform {

namespace {

TNtfsVolumeNameReader gNtfsVolumeName;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> RealPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which has to be freed here after copying.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace

void SetNtfsVolumeNameReader(TNtfsVolumeNameReader reader) { gNtfsVolumeName = std::move(reader); }

std::string DecodeUdevEscapes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // Needs three more characters: "\x20" gives 2*16 + 0 = 32, a blank.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const int hi = HexValue(name[i + 2]), lo = HexValue(name[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

std::optional<std::string> GetVolumeLabel(const TDrive& drive, const std::string& byLabelDir) {
  if (const auto device = RealPath(drive.source)) {
    std::error_code ec;
    // The error code keeps a missing or unreadable folder from throwing; the loop just ends and
    // the NTFS route follows.
    for (std::filesystem::directory_iterator it(byLabelDir, ec), end; !ec && it != end; it.increment(ec)) {
      const auto target = RealPath(it->path().string());
      // Both sides are fully resolved, so a source that is itself a link still matches.
      if (target && *target == *device) {
        std::string label = DecodeUdevEscapes(it->path().filename().string());
        if (!label.empty()) return label;
      }
    }
  }
  if (drive.isNtfs && gNtfsVolumeName) {
    const int fd = open(drive.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      auto name = gNtfsVolumeName(fd);
      close(fd);
      if (name && !name->empty()) return name;
    }
  }
  return std::nullopt;
}

}  // namespace quarnel::platform
