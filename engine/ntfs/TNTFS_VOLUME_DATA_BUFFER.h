#pragma once
// The volume data of an NTFS volume, laid out as the published 96-byte structure (dump
// files carry it byte for byte). Filled from the boot sector, $MFT and $Bitmap.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quarnel::engine {

struct TNTFS_VOLUME_DATA_BUFFER {
  int64_t VolumeSerialNumber = 0;             // 0
  int64_t NumberSectors = 0;                  // 8
  int64_t TotalClusters = 0;                  // 16
  int64_t FreeClusters = 0;                   // 24
  int64_t TotalReserved = 0;                  // 32
  uint32_t BytesPerSector = 0;                // 40
  uint32_t BytesPerCluster = 0;               // 44: cluster size of every position computation
  uint32_t BytesPerFileRecordSegment = 0;     // 48: record size
  uint32_t ClustersPerFileRecordSegment = 0;  // 52
  int64_t MftValidDataLength = 0;             // 56: bytes of valid records
  int64_t MftStartLcn = 0;                    // 64
  int64_t Mft2StartLcn = 0;                   // 72
  int64_t MftZoneStart = 0;                   // 80
  int64_t MftZoneEnd = 0;                     // 88

  static constexpr size_t kSize = 96;
  std::array<uint8_t, kSize> Serialize() const;
  static TNTFS_VOLUME_DATA_BUFFER Parse(std::span<const uint8_t, kSize> bytes);
};

// Sizes the reader accepts from a boot sector or a dump trailer.
bool ValidRecordSize(uint64_t bytes);   // a power of two, 512 to 65,536
bool ValidClusterSize(uint64_t bytes);  // a power of two, 512 to 2 MiB

// The boot sector's geometry: serial, sectors, cluster and record sizes, $MFT and $MFTMirr
// clusters. Free clusters, the valid data length and the zone stay 0. An error text when
// the sector is not an NTFS boot sector or a size is out of range.
struct TBootSectorResult {
  std::optional<TNTFS_VOLUME_DATA_BUFFER> Data;
  std::string Error;
};
TBootSectorResult ParseBootSector(std::span<const uint8_t> sector);

}  // namespace quarnel::engine
