/*
 * Turns an NTFS boot sector into volume geometry, and converts that geometry to and from a fixed
 * block of bytes. ParseBootSector works in order of dependence: the cluster size is computed from
 * the checked sector size, and the record size from the checked cluster size. The first value that
 * fails ends the parse with Error set and Data left unfilled. Serialize and Parse share one table
 * of offsets, so a change to one needs the same change in the other.
 */
#include <cstring>

#include "engine/ntfs/RecordLayout.h"
#include "engine/ntfs/TNTFS_VOLUME_DATA_BUFFER.h"

namespace quarnel::engine {

using ntfs::Le16;
using ntfs::Le64;

namespace {

// Copies in the machine's own byte order and needs no alignment; the type of the argument decides
// how many bytes are written.
template <typename T>
void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
template <typename T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Clearing the lowest set bit leaves zero only for a power of two. Zero would pass that test too,
// so lo must be above zero.
bool PowerOfTwoIn(uint64_t v, uint64_t lo, uint64_t hi) { return v >= lo && v <= hi && (v & (v - 1)) == 0; }

}  // namespace

std::array<uint8_t, TNTFS_VOLUME_DATA_BUFFER::kSize> TNTFS_VOLUME_DATA_BUFFER::Serialize() const {
  std::array<uint8_t, kSize> b{};
  Put(&b[0], VolumeSerialNumber);
  Put(&b[8], NumberSectors);
  Put(&b[16], TotalClusters);
  Put(&b[24], FreeClusters);
  Put(&b[32], TotalReserved);
  Put(&b[40], BytesPerSector);
  Put(&b[44], BytesPerCluster);
  Put(&b[48], BytesPerFileRecordSegment);
  Put(&b[52], ClustersPerFileRecordSegment);
  Put(&b[56], MftValidDataLength);
  Put(&b[64], MftStartLcn);
  Put(&b[72], Mft2StartLcn);
  Put(&b[80], MftZoneStart);
  Put(&b[88], MftZoneEnd);
  return b;
}

TNTFS_VOLUME_DATA_BUFFER TNTFS_VOLUME_DATA_BUFFER::Parse(std::span<const uint8_t, kSize> b) {
  TNTFS_VOLUME_DATA_BUFFER d;
  d.VolumeSerialNumber = Get<int64_t>(&b[0]);
  d.NumberSectors = Get<int64_t>(&b[8]);
  d.TotalClusters = Get<int64_t>(&b[16]);
  d.FreeClusters = Get<int64_t>(&b[24]);
  d.TotalReserved = Get<int64_t>(&b[32]);
  d.BytesPerSector = Get<uint32_t>(&b[40]);
  d.BytesPerCluster = Get<uint32_t>(&b[44]);
  d.BytesPerFileRecordSegment = Get<uint32_t>(&b[48]);
  d.ClustersPerFileRecordSegment = Get<uint32_t>(&b[52]);
  d.MftValidDataLength = Get<int64_t>(&b[56]);
  d.MftStartLcn = Get<int64_t>(&b[64]);
  d.Mft2StartLcn = Get<int64_t>(&b[72]);
  d.MftZoneStart = Get<int64_t>(&b[80]);
  d.MftZoneEnd = Get<int64_t>(&b[88]);
  return d;
}

bool ValidRecordSize(uint64_t bytes) { return PowerOfTwoIn(bytes, 512, 65536); }
bool ValidClusterSize(uint64_t bytes) { return PowerOfTwoIn(bytes, 512, 2 * 1024 * 1024); }

TBootSectorResult ParseBootSector(std::span<const uint8_t> s) {
  TBootSectorResult r;
  // The length is tested first because the fixed offsets read below, up to 0x4F, rely on it.
  if (s.size() < 512 || std::memcmp(s.data() + 3, "NTFS    ", 8) != 0) {
    r.Error = "no NTFS boot sector";
    return r;
  }
  TNTFS_VOLUME_DATA_BUFFER d;
  d.BytesPerSector = Le16(s.data() + 0x0B);
  if (!PowerOfTwoIn(d.BytesPerSector, 256, 4096)) {
    r.Error = "bad sector size " + std::to_string(d.BytesPerSector);
    return r;
  }
  // Sectors per cluster: a count, or from 0x80 on a negated power of two (large clusters).
  const uint8_t spc = s[0x0D];
  // For example 0xF4 gives exponent 12, so 4096 sectors. An exponent of 32 or more yields zero,
  // which the cluster size check then rejects.
  const unsigned exponent = 256u - spc;
  const uint64_t sectorsPerCluster = spc <= 0x80 ? spc : (exponent < 32 ? uint64_t(1) << exponent : 0);
  const uint64_t cluster = sectorsPerCluster * d.BytesPerSector;
  if (!ValidClusterSize(cluster)) {
    r.Error = "bad cluster size " + std::to_string(cluster);
    return r;
  }
  d.BytesPerCluster = static_cast<uint32_t>(cluster);
  // Clusters per record: a count, or when negative the record is 2^-n bytes.
  const int8_t cpr = static_cast<int8_t>(s[0x40]);
  // Stays zero for a count of 0 or for -32 and below, and so fails the size check. The byte 0xF6
  // is -10 and gives 1024.
  uint64_t record = 0;
  if (cpr > 0) {
    record = uint64_t(cpr) * cluster;
  } else if (cpr < 0 && cpr > -32) {
    record = uint64_t(1) << -cpr;
  }
  if (!ValidRecordSize(record)) {
    r.Error = "bad record size " + std::to_string(record);
    return r;
  }
  d.BytesPerFileRecordSegment = static_cast<uint32_t>(record);
  // Zero when a record is smaller than a cluster, as with 1024 and 4096.
  d.ClustersPerFileRecordSegment = static_cast<uint32_t>(record / cluster);
  const uint64_t sectors = Le64(s.data() + 0x28);
  const uint64_t mft = Le64(s.data() + 0x30);
  const uint64_t mirror = Le64(s.data() + 0x38);
  // These bounds also keep the signed casts below from turning negative.
  if (sectors >= (uint64_t(1) << 62) || mft >= (uint64_t(1) << 48) || mirror >= (uint64_t(1) << 48)) {
    r.Error = "boot sector values out of range";
    return r;
  }
  d.NumberSectors = static_cast<int64_t>(sectors);
  // The divisor cannot be zero here, since a zero cluster size was refused above. A partial
  // cluster at the end is dropped.
  d.TotalClusters = static_cast<int64_t>(sectors / sectorsPerCluster);
  d.MftStartLcn = static_cast<int64_t>(mft);
  d.Mft2StartLcn = static_cast<int64_t>(mirror);
  d.VolumeSerialNumber = static_cast<int64_t>(Le64(s.data() + 0x48));
  r.Data = d;
  return r;
}

}  // namespace quarnel::engine
