#pragma once
// Free and reserved bytes of a mounted NTFS volume, counted from the volume's own $Bitmap
// (Linux has no reserved-cluster query: reserved is always 0).
//
// Counting the $Bitmap is the raw volume layer's work; it registers its counter here at start
// (SetNtfsBitmapFreeSpaceCounter). Until it does, the query reports false, as for a volume
// that cannot be opened.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/drives/TDriveTable.h"

namespace quarnel::platform {

// Free bytes of the NTFS volume on the open descriptor (free clusters x bytes per cluster),
// or nothing when the volume cannot be read or is no NTFS volume.
using TNtfsBitmapFreeSpaceCounter = std::function<std::optional<uint64_t>(int fd)>;
void SetNtfsBitmapFreeSpaceCounter(TNtfsBitmapFreeSpaceCounter counter);

// Both outputs are 0 on failure: the root is no NTFS drive, its device does not open read-only
// for this process, no counter is registered, or counting failed.
bool GetNtfsFreeAndReservedBytes(const TDriveTable& table, std::string_view root, uint64_t& freeBytes,
                                 uint64_t& reservedBytes);

}  // namespace quarnel::platform
