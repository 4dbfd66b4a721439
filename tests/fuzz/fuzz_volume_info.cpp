// Feeds arbitrary system records and $Bitmap bytes to the free-space and volume-name queries:
// nothing may be read outside the volume or a record, whatever the records claim.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/ntfs/VolumeInfo.h"
#include "platform/volume/TMemoryVolume.h"

using namespace quarnel::engine;

namespace {

constexpr size_t kCluster = 512, kRecord = 1024, kMftLcn = 4, kClusters = 256;

template <typename T>
void Put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
}

// A FILE record header at byte at: in use, no update sequence, its own number n.
void RecordHeader(std::vector<uint8_t>& b, size_t at, uint32_t n) {
  std::memcpy(&b[at], "FILE", 4);
  Put<uint16_t>(b, at + 4, 48);
  Put<uint16_t>(b, at + 20, 56);
  Put<uint16_t>(b, at + 22, 1);
  Put<uint32_t>(b, at + 44, n);
}

// A 128 KiB volume: a fixed boot sector, a record 0 whose $DATA maps 16 records from cluster
// 4 on, and the headers of records 3 ($Volume) and 6 ($Bitmap). The fuzz bytes give the
// attributes of records 3 and 6, then records 7 to 15 and the clusters after them.
std::vector<uint8_t> Volume(const uint8_t* data, size_t size) {
  std::vector<uint8_t> b(kClusters * kCluster);
  std::memcpy(&b[3], "NTFS    ", 8);
  Put<uint16_t>(b, 0x0B, 512);
  b[0x0D] = 1;
  Put<uint64_t>(b, 0x28, kClusters - 1);
  Put<uint64_t>(b, 0x30, kMftLcn);
  Put<uint64_t>(b, 0x38, 2);
  b[0x40] = 0xF6;  // 2^10-byte records
  const size_t mft = kMftLcn * kCluster;
  RecordHeader(b, mft, 0);
  const size_t a = mft + 56;
  Put<uint32_t>(b, a, 0x80);
  Put<uint32_t>(b, a + 4, 72);
  b[a + 8] = 1;
  Put<uint64_t>(b, a + 24, 31);
  Put<uint16_t>(b, a + 32, 64);
  Put<uint64_t>(b, a + 48, 16 * kRecord);
  Put<uint64_t>(b, a + 56, 16 * kRecord);
  b[a + 64] = 0x11;  // 32 clusters at cluster 4
  b[a + 65] = 32;
  b[a + 66] = kMftLcn;
  Put<uint32_t>(b, a + 72, 0xFFFFFFFF);
  RecordHeader(b, mft + 3 * kRecord, 3);
  RecordHeader(b, mft + 6 * kRecord, 6);
  auto fill = [&](size_t at, size_t room) {
    const size_t n = std::min(size, room);
    std::memcpy(&b[at], data, n);
    data += n;
    size -= n;
  };
  fill(mft + 3 * kRecord + 56, kRecord - 56);
  fill(mft + 6 * kRecord + 56, kRecord - 56);
  fill(mft + 7 * kRecord, b.size() - (mft + 7 * kRecord));
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarnel::platform::TMemoryVolume volume(Volume(data, size));
  (void)CountNtfsFreeBytes(volume);
  (void)ReadNtfsVolumeName(volume);
  return 0;
}
