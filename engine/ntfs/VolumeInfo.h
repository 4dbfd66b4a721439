#pragma once
// Two small facts about an NTFS volume, read straight from its master file table without
// building a reader (a reader would also replace the upper-case table in force): the free
// bytes its $Bitmap counts and its volume name. Used for drive captions and the free-space
// header of mounted drives.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/volume/TVolume.h"

namespace quarnel::engine {

// Free clusters (zero bits of $Bitmap over the volume's clusters) times the cluster size;
// nothing when the volume is no readable NTFS volume, is shorter than its boot sector says,
// or its $Bitmap is damaged or shorter than the volume.
std::optional<uint64_t> CountNtfsFreeBytes(platform::TVolume& volume);

// The $VOLUME_NAME of $Volume as UTF-8; nothing when unreadable, damaged or empty.
std::optional<std::string> ReadNtfsVolumeName(platform::TVolume& volume);

// The same on an open read-only descriptor of a device or image; the descriptor stays open
// and belongs to the caller.
std::optional<uint64_t> CountNtfsFreeBytesOnDescriptor(int fd);
std::optional<std::string> ReadNtfsVolumeNameOnDescriptor(int fd);

}  // namespace quarnel::engine
