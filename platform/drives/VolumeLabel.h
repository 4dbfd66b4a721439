#pragma once
// The name a drive shows in the source list: its file system's label as udev publishes it
// under /dev/disk/by-label, else the NTFS volume name read by the volume layer.
//
// Reading an NTFS volume's name is the raw volume layer's work; it registers its reader here
// at start (SetNtfsVolumeNameReader). Until it does, NTFS drives without a udev label simply
// have no label.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/drives/TDriveTable.h"

namespace quarnel::platform {

// The volume name (UTF-8) of the NTFS volume on the open descriptor, or nothing.
using TNtfsVolumeNameReader = std::function<std::optional<std::string>(int fd)>;
void SetNtfsVolumeNameReader(TNtfsVolumeNameReader reader);

// udev writes unsafe bytes of a label as \xHH ("My\x20Disk").
std::string DecodeUdevEscapes(std::string_view name);

// The label of the drive's device, as bytes; nothing when neither source knows one. A link
// of byLabelDir names the drive when it resolves to the same file as the drive's source.
std::optional<std::string> GetVolumeLabel(const TDrive& drive,
                                          const std::string& byLabelDir = "/dev/disk/by-label");

}  // namespace quarnel::platform
