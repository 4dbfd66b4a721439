// Free space and volume name of an NTFS volume, from the boot sector and a few records of
// the master file table. Everything read is checked: the descriptor may name any device.
//
// The record reads below are a small form of what the reader's volume branch does (the file
// reads through extents are shared with it); they stay separate so that this query never
// touches a reader or the upper-case table.

#include "engine/ntfs/VolumeInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ntfs/DataRuns.h"
#include "engine/ntfs/FileExtents.h"
#include "engine/ntfs/RecordLayout.h"
#include "engine/ntfs/TMFT_EXTENTS.h"
#include "engine/ntfs/TNTFS_VOLUME_DATA_BUFFER.h"
#include "platform/text/Utf.h"

namespace quarnel::engine {

using namespace ntfs;

namespace {

constexpr uint64_t kVolumeRecord = 3;
constexpr uint64_t kBitmapRecord = 6;
constexpr uint32_t kAttrVolumeName = 0x60;
constexpr size_t kMaxVolumeNameBytes = 256;      // 128 UTF-16 units, the file system's limit
constexpr uint64_t kMaxAttributeList = 4 << 20;  // far beyond any real list
constexpr size_t kBitmapBlock = 1 << 20;

// Pieces as extents sorted by file cluster; sparse runs get LCN -1 and read as zeros.
// Nothing when pieces overlap or a position overflows.
std::optional<std::vector<TMFT_EXTENTS>> PiecesToExtents(std::vector<TDataPiece> pieces) {
  std::sort(pieces.begin(), pieces.end(),
            [](const TDataPiece& a, const TDataPiece& b) { return a.StartingVcn < b.StartingVcn; });
  std::vector<TMFT_EXTENTS> out;
  int64_t end = 0;
  for (const TDataPiece& piece : pieces) {
    if (piece.StartingVcn > uint64_t(INT64_MAX) || int64_t(piece.StartingVcn) < end) return std::nullopt;
    const auto pieceEnd =
        AppendRunExtents(piece.Runs, int64_t(piece.StartingVcn), TNegativeLcn::Invalid, out);
    if (!pieceEnd) return std::nullopt;
    end = *pieceEnd;
  }
  return out;
}

// The geometry and where the first piece of $MFT lies (the system records live there).
struct TMft {
  TNTFS_VOLUME_DATA_BUFFER Geometry;
  std::vector<TMFT_EXTENTS> Extents;
};

// A FILE record read, fixed up and checked: in use, its own number (where the record says),
// and the base record it belongs to (0 for a base record).
bool CheckRecord(std::span<uint8_t> rec, uint64_t n, uint64_t base) {
  if (!HasFileSignature(rec) || !ApplyFixup(rec)) return false;
  if ((Le16(rec.data() + kRecFlags) & 1) == 0) return false;
  if (Le16(rec.data() + kRecUsaOffset) >= 48 && Le32(rec.data() + kRecNumber) != uint32_t(n)) return false;
  return RecordNumberOf(Le64(rec.data() + kRecBaseReference)) == base;
}

std::optional<TMft> OpenMft(platform::TVolume& volume) {
  std::vector<uint8_t> sector(512);
  if (volume.ReadAt(0, sector).Bytes != sector.size()) return std::nullopt;
  const auto boot = ParseBootSector(sector);
  if (!boot.Data) return std::nullopt;
  TMft mft;
  mft.Geometry = *boot.Data;
  const uint32_t R = mft.Geometry.BytesPerFileRecordSegment, C = mft.Geometry.BytesPerCluster;
  uint64_t start;
  if (__builtin_mul_overflow(uint64_t(mft.Geometry.MftStartLcn), uint64_t(C), &start)) return std::nullopt;
  std::vector<uint8_t> rec(R);
  if (volume.ReadAt(start, rec).Bytes != R || !CheckRecord(rec, 0, 0)) return std::nullopt;
  TDataParts parts;
  if (!CollectDataParts(rec, parts, true) || parts.Pieces.empty()) return std::nullopt;
  auto extents = PiecesToExtents(std::move(parts.Pieces));
  if (!extents || extents->empty()) return std::nullopt;
  mft.Extents = std::move(*extents);
  return mft;
}

bool ReadRecord(platform::TVolume& volume, const TMft& mft, uint64_t n, uint64_t base,
                std::vector<uint8_t>& rec) {
  const uint32_t R = mft.Geometry.BytesPerFileRecordSegment;
  rec.assign(R, 0);
  uint64_t offset;
  if (__builtin_mul_overflow(n, uint64_t(R), &offset)) return false;
  return ReadFileBytes(volume, mft.Extents, mft.Geometry.BytesPerCluster, offset, rec) &&
         CheckRecord(rec, n, base);
}

// The unnamed $DATA of record n, with the pieces its attribute list places in other records.
std::optional<TDataParts> ReadData(platform::TVolume& volume, const TMft& mft, uint64_t n) {
  std::vector<uint8_t> rec;
  TDataParts parts;
  if (!ReadRecord(volume, mft, n, 0, rec) || !CollectDataParts(rec, parts, true)) return std::nullopt;
  if (parts.NonResidentList) {
    if (parts.AttributeListSize > kMaxAttributeList) return std::nullopt;
    auto listExtents = PiecesToExtents({TDataPiece{0, parts.AttributeListRuns}});
    parts.AttributeList.resize(parts.AttributeListSize);
    if (!listExtents ||
        !ReadFileBytes(volume, *listExtents, mft.Geometry.BytesPerCluster, 0, parts.AttributeList))
      return std::nullopt;
  }
  for (const uint64_t ext : AttributeListDataRecords(parts.AttributeList, n)) {
    TDataParts more;
    if (!ReadRecord(volume, mft, ext, n, rec) || !CollectDataParts(rec, more, true)) return std::nullopt;
    for (TDataPiece& p : more.Pieces) {
      if (p.StartingVcn == 0) parts.DataSize = more.DataSize;
      parts.Pieces.push_back(std::move(p));
    }
  }
  return parts;
}

// Set bits among the first `bits` bits of block, which starts at bit `firstBit` of the map.
uint64_t CountUsed(std::span<const uint8_t> block, uint64_t firstBit, uint64_t bits) {
  uint64_t used = 0;
  size_t i = 0;
  for (; i + 8 <= block.size() && firstBit + (i + 8) * 8 <= bits; i += 8) {
    uint64_t w;
    std::memcpy(&w, block.data() + i, 8);
    used += uint64_t(__builtin_popcountll(w));
  }
  for (; i < block.size(); ++i) {
    const uint64_t bit = firstBit + i * 8;
    if (bit >= bits) break;
    uint8_t b = block[i];
    if (bit + 8 > bits) b &= uint8_t((1u << (bits - bit)) - 1);
    used += uint64_t(__builtin_popcount(b));
  }
  return used;
}

// A duplicate of the caller's descriptor, owned by the volume.
std::unique_ptr<platform::TVolume> VolumeOnDescriptor(int fd) {
  if (fd < 0) return nullptr;
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  return platform::OpenVolumeDescriptor(own, "descriptor " + std::to_string(fd), 0).Volume;
}

}  // namespace

std::optional<uint64_t> CountNtfsFreeBytes(platform::TVolume& volume) {
  const auto mft = OpenMft(volume);
  if (!mft) return std::nullopt;
  const TNTFS_VOLUME_DATA_BUFFER& g = mft->Geometry;
  uint64_t volumeBytes;
  if (__builtin_mul_overflow(uint64_t(g.NumberSectors), uint64_t(g.BytesPerSector), &volumeBytes) ||
      volume.Size() < volumeBytes)
    return std::nullopt;
  const uint64_t clusters = uint64_t(g.TotalClusters);
  const uint64_t mapBytes = (clusters + 7) / 8;
  auto data = ReadData(volume, *mft, kBitmapRecord);
  if (!data || data->DataSize < mapBytes) return std::nullopt;

  uint64_t used = 0;
  if (data->Resident) {
    if (data->Resident->size() < mapBytes) return std::nullopt;
    used = CountUsed(*data->Resident, 0, clusters);
  } else {
    const auto extents = PiecesToExtents(std::move(data->Pieces));
    if (!extents) return std::nullopt;
    std::vector<uint8_t> block(std::min<uint64_t>(kBitmapBlock, mapBytes));
    for (uint64_t at = 0; at < mapBytes; at += block.size()) {
      const auto part =
          std::span(block).first(static_cast<size_t>(std::min<uint64_t>(block.size(), mapBytes - at)));
      if (!ReadFileBytes(volume, *extents, g.BytesPerCluster, at, part)) return std::nullopt;
      used += CountUsed(part, at * 8, clusters);
    }
  }
  return (clusters - used) * g.BytesPerCluster;
}

std::optional<std::string> ReadNtfsVolumeName(platform::TVolume& volume) {
  const auto mft = OpenMft(volume);
  std::vector<uint8_t> rec;
  if (!mft || !ReadRecord(volume, *mft, kVolumeRecord, 0, rec)) return std::nullopt;
  TAttributeIterator it;
  if (!it.Start(rec)) return std::nullopt;
  TAttribute a;
  for (TAttributeStep step; (step = it.Next(a)) == TAttributeStep::Attribute;) {
    if (a.Type != kAttrVolumeName) continue;
    if (a.NonResident || a.Value.empty() || a.Value.size() % 2 != 0 || a.Value.size() > kMaxVolumeNameBytes)
      return std::nullopt;
    std::u16string name(a.Value.size() / 2, u'\0');
    for (size_t i = 0; i < name.size(); ++i) name[i] = char16_t(Le16(a.Value.data() + 2 * i));
    return platform::Utf16ToUtf8(name);
  }
  return std::nullopt;
}

std::optional<uint64_t> CountNtfsFreeBytesOnDescriptor(int fd) {
  const auto volume = VolumeOnDescriptor(fd);
  return volume ? CountNtfsFreeBytes(*volume) : std::nullopt;
}

std::optional<std::string> ReadNtfsVolumeNameOnDescriptor(int fd) {
  const auto volume = VolumeOnDescriptor(fd);
  return volume ? ReadNtfsVolumeName(*volume) : std::nullopt;
}

}  // namespace quarnel::engine
