// The volume branch of the reader's constructor: geometry from the boot sector, the $MFT
// record and extents, the volume's upper-case table and free space, and reads of records
// and small files by their data runs.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "engine/ntfs/DataRuns.h"
#include "engine/ntfs/FileExtents.h"
#include "engine/ntfs/RecordLayout.h"
#include "platform/DebugLog.h"
#include "platform/text/Utf.h"
#include "platform/volume/TVolume.h"

namespace quarnel::engine {

using namespace ntfs;
using platform::DebugLog;

namespace {

constexpr uint64_t kUpcaseRecord = 10;
constexpr uint64_t kBitmapRecord = 6;
constexpr size_t kUpcaseBytes = 131072;
constexpr size_t kFirstRecords = 16;
constexpr uint64_t kMaxAttributeList = 4 << 20;  // far beyond any real list; a bound for crafted sizes

// Set bits in whole 64-bit words. A large volume's bitmap is megabytes: the processor's own
// bit count, where it has one, is several times faster than the portable one.
inline __attribute__((always_inline)) uint64_t CountWordBitsPortable(const uint8_t* p, size_t words) {
  uint64_t n = 0;
  for (size_t i = 0; i < words; ++i) {
    uint64_t w;
    std::memcpy(&w, p + 8 * i, 8);
    n += uint64_t(std::popcount(w));
  }
  return n;
}
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("popcnt"))) uint64_t CountWordBitsPopcnt(const uint8_t* p, size_t words) {
  return CountWordBitsPortable(p, words);  // inlined, so built with the instruction
}
uint64_t CountWordBits(const uint8_t* p, size_t words) {
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  return popcnt ? CountWordBitsPopcnt(p, words) : CountWordBitsPortable(p, words);
}
#else
uint64_t CountWordBits(const uint8_t* p, size_t words) { return CountWordBitsPortable(p, words); }
#endif

// A file's clusters as extents; sparse runs become extents with LCN -1 (they read as zeros).
// A damaged run ends the list and what came before it is kept.
std::vector<TMFT_EXTENTS> RunsToExtents(std::span<const TDATA_RUN> runs) {
  std::vector<TMFT_EXTENTS> out;
  AppendRunExtents(runs, 0, TNegativeLcn::Hole, out);
  return out;
}

// Extents from pieces in file order; stops at an overlap (a corrupt piece) and keeps what
// came before. Sparse runs leave gaps.
std::vector<TMFT_EXTENTS> PiecesToExtents(std::vector<TDataPiece> pieces) {
  std::sort(pieces.begin(), pieces.end(),
            [](const TDataPiece& a, const TDataPiece& b) { return a.StartingVcn < b.StartingVcn; });
  std::vector<TMFT_EXTENTS> out;
  int64_t end = 0;
  for (const TDataPiece& piece : pieces) {
    if (piece.StartingVcn > uint64_t(INT64_MAX) || int64_t(piece.StartingVcn) < end) break;
    bool overlap = false;
    for (TMFT_EXTENTS e : RunsToExtents(piece.Runs)) {
      if (e.VCNStart > INT64_MAX - int64_t(piece.StartingVcn)) {
        overlap = true;
        break;
      }
      e.VCNStart += int64_t(piece.StartingVcn);
      if (e.VCNStart < end) {
        overlap = true;
        break;
      }
      // A crafted piece near the top of the range must not wrap the sums below.
      if (__builtin_add_overflow(e.VCNStart, e.VCNLength, &end)) {
        overlap = true;
        break;
      }
      if (e.LCN < 0) continue;
      int64_t lastLcnEnd = 0;
      if (!out.empty() && out.back().VCNStart + out.back().VCNLength == e.VCNStart &&
          !__builtin_add_overflow(out.back().LCN, out.back().VCNLength, &lastLcnEnd) && lastLcnEnd == e.LCN) {
        out.back().VCNLength += e.VCNLength;
      } else {
        out.push_back(e);
      }
    }
    if (overlap) break;
  }
  return out;
}

// The records other than 0 that record 0's attribute list names for pieces of the unnamed
// $DATA, each once, in list order. A non-resident list is read through its runs first
// (bounded, to keep a crafted size in check).
std::vector<uint64_t> ListedDataRecords(platform::TVolume& volume, uint32_t C, TDataParts& parts) {
  if (parts.NonResidentList) {
    parts.AttributeList.resize(std::min(parts.AttributeListSize, kMaxAttributeList));
    if (!ReadFileBytes(volume, RunsToExtents(parts.AttributeListRuns), C, 0, parts.AttributeList))
      DebugLog("The MFT's attribute list is unreadable");
    parts.NonResidentList = false;
  }
  return AttributeListDataRecords(parts.AttributeList, 0);
}

}  // namespace

std::optional<TDiskPos> TNTFS_FILES::LocateMFTRecord(uint64_t n) const {
  const uint32_t R = FVolData.BytesPerFileRecordSegment, C = FVolData.BytesPerCluster;
  if (FMFTExtentsAvailable) return GetMFTRecordPos2(FMFTExtents, n, R, C);
  return GetMFTRecordPos(FMFT.DataRuns, n, R, C);
}

bool TNTFS_FILES::ReadMFTRecord(uint64_t n, std::span<uint8_t> dest) {
  const uint32_t R = FVolData.BytesPerFileRecordSegment, C = FVolData.BytesPerCluster;
  std::fill(dest.begin(), dest.end(), uint8_t(0));
  if (!FVolume || dest.size() != R || FDescriptor.Kind == TSourceKind::Dump) return false;
  uint64_t offset;
  if (__builtin_mul_overflow(n, uint64_t(R), &offset)) return false;
  const bool read = FMFTExtentsAvailable
                        ? ReadFileBytes(*FVolume, FMFTExtents, C, offset, dest)
                        : ReadFileBytes(*FVolume, RunsToExtents(FMFT.DataRuns), C, offset, dest);
  // Like the file system's record-read request: a fixed-up FILE record of that very number.
  const bool ok = read && HasFileSignature(dest) && ApplyFixup(dest) && !NamesOtherRecord(dest, n);
  if (!ok) std::fill(dest.begin(), dest.end(), uint8_t(0));
  return ok;
}

bool TNTFS_FILES::LoadFileDirect(const TMFT_WORKRECORD& rec, std::span<uint8_t> dest, size_t& bytesRead) {
  DebugLog("LoadFileDirect MFT Rec No " + std::to_string(rec.Rec.RecNo));
  bytesRead = 0;
  if (!FVolume) return false;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(dest.size(), rec.Rec.FileSize));
  if (!ReadFileBytes(*FVolume, RunsToExtents(rec.DataRuns), FVolData.BytesPerCluster, 0, dest.first(want)))
    return false;
  bytesRead = want;
  return true;
}

// Appends the runs of $MFT's unnamed $DATA pieces held in extension records to those of
// record 0, in file order. A record within the first buffer is taken from it; one beyond is
// read through the extents, or through the runs merged so far, so a piece that only an
// earlier piece makes reachable is found on a later pass. Each record is visited once, and
// only a piece that starts where the merged runs end is taken: a crafted list that names
// record 0, repeats a record or overlaps pieces cannot loop or misplace clusters.
void TNTFS_FILES::MergeMFTPieces(std::span<const uint8_t> first) {
  const uint32_t R = FVolData.BytesPerFileRecordSegment;
  TDataParts record0;
  if (first.size() < R || !CollectDataParts(first.first(R), record0, true)) return;
  std::vector<uint64_t> pending = ListedDataRecords(*FVolume, FVolData.BytesPerCluster, record0);
  uint64_t end = 0;
  for (const TDATA_RUN& r : FMFT.DataRuns)
    if (__builtin_add_overflow(end, r.RunLength, &end)) return;
  std::vector<TDataPiece> found;
  std::vector<uint8_t> rec(R);
  for (bool progress = true; progress;) {
    progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      const uint64_t n = *it;
      bool read;
      if (n < kFirstRecords && first.size() >= (n + 1) * R) {
        std::copy_n(first.begin() + std::ptrdiff_t(n * R), R, rec.begin());
        read = HasFileSignature(rec) && ApplyFixup(rec);
      } else {
        read = ReadMFTRecord(n, rec);
      }
      if (!read) {
        ++it;
        continue;
      }
      it = pending.erase(it);
      progress = true;
      TDataParts parts;
      if (RecordNumberOf(Le64(rec.data() + kRecBaseReference)) != 0 ||
          Le64(rec.data() + kRecBaseReference) == 0 || !(Le16(rec.data() + kRecFlags) & 1) ||
          !CollectDataParts(rec, parts, false)) {
        DebugLog("Record " + std::to_string(n) + " holds no piece of the MFT");
        continue;
      }
      for (TDataPiece& p : parts.Pieces) found.push_back(std::move(p));
    }
    // Take every piece that now continues the runs.
    for (bool took = true; took;) {
      took = false;
      for (auto p = found.begin(); p != found.end(); ++p) {
        if (p->StartingVcn != end) continue;
        uint64_t next = end;
        for (const TDATA_RUN& r : p->Runs)
          if (__builtin_add_overflow(next, r.RunLength, &next)) return;
        DebugLog("Merging data runs");
        FMFT.DataRuns.insert(FMFT.DataRuns.end(), p->Runs.begin(), p->Runs.end());
        FMFT.NumDataRuns += int32_t(p->Runs.size());
        found.erase(p);
        end = next;
        took = progress = true;
        break;
      }
    }
  }
  if (!found.empty() || !pending.empty())
    DebugLog("MFT pieces left unmerged: " + std::to_string(found.size()) + " found, " +
             std::to_string(pending.size()) + " unreadable");
}

void TNTFS_FILES::GetMFTExtents() {
  DebugLog("GetMFTExtents start");
  FMFTExtents.clear();
  FMFTExtentsAvailable = false;
  const uint32_t R = FVolData.BytesPerFileRecordSegment, C = FVolData.BytesPerCluster;
  std::vector<uint8_t> rec(R);
  uint64_t start;
  if (__builtin_mul_overflow(uint64_t(FVolData.MftStartLcn), uint64_t(C), &start)) return;
  if (FVolume->ReadAt(start, rec).Bytes != R || !HasFileSignature(rec) || !ApplyFixup(rec)) {
    DebugLog("GetMFTExtents: record 0 unreadable");
    return;
  }
  TDataParts parts;
  if (!CollectDataParts(rec, parts, true)) {
    DebugLog("GetMFTExtents: record 0 corrupt");
    return;
  }
  FMFTExtents = PiecesToExtents(parts.Pieces);
  // Records that hold further pieces of $MFT's unnamed $DATA.
  const auto listed = ListedDataRecords(*FVolume, C, parts);
  std::set<uint64_t> pending(listed.begin(), listed.end());
  // A piece may lie in a record that only a later piece makes reachable: retry until no
  // record can be read any more.
  for (bool progress = true; progress && !pending.empty();) {
    progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      uint64_t offset;
      if (__builtin_mul_overflow(*it, uint64_t(R), &offset) ||
          !ReadFileBytes(*FVolume, FMFTExtents, C, offset, rec)) {
        ++it;
        continue;
      }
      if (HasFileSignature(rec) && ApplyFixup(rec) &&
          RecordNumberOf(Le64(rec.data() + kRecBaseReference)) == 0 &&
          Le64(rec.data() + kRecBaseReference) != 0) {
        CollectDataParts(rec, parts, false);
      }
      it = pending.erase(it);
      FMFTExtents = PiecesToExtents(parts.Pieces);
      progress = true;
    }
  }
  for (size_t i = 0; i < FMFTExtents.size(); ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "%zu, VCNStart: %llx, VCNLength: %llx, LCN: %llx", i,
                  static_cast<unsigned long long>(FMFTExtents[i].VCNStart),
                  static_cast<unsigned long long>(FMFTExtents[i].VCNLength),
                  static_cast<unsigned long long>(FMFTExtents[i].LCN));
    DebugLog(std::string_view(line));
  }
  DebugLog("Complete total=" + std::to_string(FMFTExtents.size()));
  FMFTExtentsAvailable = !FMFTExtents.empty();
  DebugLog(std::string("FMFTExtentsAvailable=") + (FMFTExtentsAvailable ? "1" : "0"));
}

bool TNTFS_FILES::LoadVolumeBitmap() {
  const uint32_t R = FVolData.BytesPerFileRecordSegment;
  std::vector<uint8_t> raw(R);
  TMFT_WORKRECORD bitmap;
  THardLinkList links;
  if (!ReadMFTRecord(kBitmapRecord, raw) ||
      !DecodeMFTRecord(raw, bitmap, kBitmapRecord, links, true, true, false))
    return false;
  const auto extents = RunsToExtents(bitmap.DataRuns);
  const uint64_t clusters = uint64_t(FVolData.TotalClusters);
  const uint64_t bytes = std::min<uint64_t>((clusters + 7) / 8, bitmap.Rec.FileSize);
  if (bytes * 8 < clusters) return false;
  std::vector<uint8_t> chunk(1 << 20);
  uint64_t used = 0;
  for (uint64_t at = 0; at < bytes; at += chunk.size()) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), bytes - at));
    if (!ReadFileBytes(*FVolume, extents, FVolData.BytesPerCluster, at, std::span(chunk).first(n)))
      return false;
    // Whole words first; the last bytes are cut to the cluster count.
    const size_t words = std::min<uint64_t>(n / 8, (clusters / 8 - std::min(clusters / 8, at)) / 8);
    used += CountWordBits(chunk.data(), words);
    size_t i = 8 * words;
    for (; i < n; ++i) {
      uint8_t b = chunk[i];
      const uint64_t bit = (at + i) * 8;
      if (bit + 8 > clusters) b &= uint8_t((1u << (clusters - bit)) - 1);
      used += uint64_t(__builtin_popcount(b));
    }
  }
  FVolData.FreeClusters = int64_t(clusters - used);
  return true;
}

void TNTFS_FILES::OpenVolume() {
  const std::string path = FDescriptor.Path;
  if (!FVolume) {
    auto opened = platform::OpenVolumeFile(path, FDescriptor.ByteOffset);
    if (!opened.Volume) {
      DebugLog("Could not open volume " + path + ", error: " + opened.Error);
      throw EEngineError("Could not open volume " + path + ", Error: " + opened.Error);
    }
    FVolume = std::move(opened.Volume);
  }
  std::vector<uint8_t> sector(512);
  const auto got = FVolume->ReadAt(0, sector);
  auto boot =
      got.Bytes == sector.size() ? ParseBootSector(sector) : TBootSectorResult{{}, "boot sector unreadable"};
  if (!boot.Data) {
    DebugLog("Could not get volume data for " + path + ", error: " + boot.Error);
    throw EEngineError("Could not get volume data for " + path + ", Error: " + boot.Error);
  }
  FVolData = *boot.Data;
  const uint32_t R = FVolData.BytesPerFileRecordSegment, C = FVolData.BytesPerCluster;
  FBytesPerCluster = C;

  DebugLog("GetMFTExtents");
  try {
    GetMFTExtents();
  } catch (const std::exception& e) {
    DebugLog(std::string("Exception in GetMFTExtents: ") + e.what());
    FMFTExtents.clear();
    FMFTExtentsAvailable = false;
  }

  std::vector<uint8_t> first(kFirstRecords * R);
  uint64_t mftStart = 0;
  const bool placed = !__builtin_mul_overflow(uint64_t(FVolData.MftStartLcn), uint64_t(C), &mftStart);
  if (placed) FVolume->ReadAt(mftStart, first);
  THardLinkList links;
  if (!placed || !DecodeMFTRecord(std::span(first).first(R), FMFT, 0, links, true, false, false)) {
    DebugLog("Could not decode first MFT record");
    throw EEngineError("Could not decode first MFT record!");
  }
  DebugLog("Checking attributes");
  MergeMFTPieces(first);
  // The count of records to read: the valid bytes of $MFT, never more than its clusters
  // and the volume hold (a crafted length must not size the lists).
  uint64_t valid = FMFT.DataInitializedSize ? FMFT.DataInitializedSize : FMFT.Rec.FileSize;
  uint64_t mapped = 0;
  if (FMFTExtentsAvailable) {
    for (const TMFT_EXTENTS& e : FMFTExtents) mapped = std::max(mapped, uint64_t(e.VCNStart + e.VCNLength));
  } else {
    for (const TDATA_RUN& r : FMFT.DataRuns) mapped += r.RunLength;
  }
  valid = std::min({valid, mapped > UINT64_MAX / C ? UINT64_MAX : mapped * C, FVolume->Size()});
  FVolData.MftValidDataLength = int64_t(valid / R * R);

  std::vector<uint8_t> raw(R);
  TMFT_WORKRECORD upcase;
  if (!ReadMFTRecord(kUpcaseRecord, raw) ||
      !DecodeMFTRecord(raw, upcase, kUpcaseRecord, links, true, true, false)) {
    DebugLog("Could not decode first MFT Upcase record!");
    throw EEngineError("Could not decode first MFT Upcase record!");
  }
  // Into a temporary first: a table that cannot be read whole leaves the current one in force.
  std::vector<uint8_t> table(kUpcaseBytes);
  size_t read = 0;
  if (LoadFileDirect(upcase, table, read) && read == kUpcaseBytes && ReplaceUpcaseTable(table)) {
    DebugLog("Upcase file loaded");
  } else {
    DebugLog("Upcase file incomplete (" + std::to_string(read) + " bytes); the current table stays");
  }
  if (!LoadVolumeBitmap()) DebugLog("Could not read $Bitmap; free space unknown");

  FMFTRootName = FDescriptor.RootName.empty() ? FSource : FDescriptor.RootName;
}

}  // namespace quarnel::engine
