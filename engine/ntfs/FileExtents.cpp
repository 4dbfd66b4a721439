/*
 * Gathers where a file's unnamed data lies and reads it back by file offset. CollectDataParts
 * takes runs or a resident value from one record, and AttributeListDataRecords names the other
 * records to collect from. AppendRunExtents turns relative runs into absolute extents, which
 * ReadFileBytes searches to serve a byte range. Extents must be in file order before reading, so
 * pieces from several records have to be appended by their starting cluster.
 */
#include "engine/ntfs/FileExtents.h"

#include <algorithm>
#include <cstring>

#include "engine/ntfs/DataRuns.h"
#include "engine/ntfs/RecordLayout.h"

namespace quarnel::engine {

using namespace ntfs;

namespace {
constexpr size_t kListEntryFixedBytes = 24;  // up to and including the file reference at 16
}

// Adds to parts without clearing it, so one TDataParts can gather a base and its extensions call
// by call. After false it may still hold pieces found before the damage.
bool CollectDataParts(std::span<const uint8_t> rec, TDataParts& parts, bool wantList) {
  TAttributeIterator it;
  if (!it.Start(rec)) return false;
  TAttribute a;
  for (;;) {
    const TAttributeStep step = it.Next(a);
    if (step == TAttributeStep::End) return true;
    if (step == TAttributeStep::Corrupt) return false;
    if (a.Type == kAttrData && a.NameLength == 0) {
      if (!a.NonResident) {
        parts.Resident.emplace(a.Value.begin(), a.Value.end());
        parts.DataSize = a.Value.size();
        continue;
      }
      TDataPiece piece;
      piece.StartingVcn = a.StartingVcn;
      TDataRunTotals totals;
      if (!DecodeDataRuns(a.Value, totals, &piece.Runs)) return false;
      if (a.StartingVcn == 0) parts.DataSize = a.DataSize;
      parts.Pieces.push_back(std::move(piece));
    } else if (wantList && a.Type == kAttrAttributeList) {
      if (!a.NonResident) {
        parts.AttributeList.assign(a.Value.begin(), a.Value.end());
      } else {
        TDataRunTotals totals;
        if (!DecodeDataRuns(a.Value, totals, &parts.AttributeListRuns)) return false;
        parts.NonResidentList = true;
        parts.AttributeListSize = a.DataSize;
      }
    }
  }
}

// Keeps a running disk cluster to resolve relative offsets. From file cluster 0, runs of 4 at 100,
// 2 sparse with offset 0, and 3 at +20 give {0, 4, 100}, {4, 2, -1} and {6, 3, 120}.
std::optional<int64_t> AppendRunExtents(std::span<const TDATA_RUN> runs, int64_t firstVcn,
                                        TNegativeLcn negative, std::vector<TMFT_EXTENTS>& out) {
  int64_t vcn = firstVcn, lcn = 0;
  for (const TDATA_RUN& r : runs) {
    if (!r.IsOffset) {
      lcn = r.Offset;
    } else if (__builtin_add_overflow(lcn, r.Offset, &lcn)) {
      return std::nullopt;
    }
    if (r.RunLength == 0) continue;
    // Compares against the room left instead of adding first, so the check itself cannot overflow.
    if (r.RunLength > uint64_t(INT64_MAX) || vcn > INT64_MAX - int64_t(r.RunLength)) return std::nullopt;
    if (!r.IsSparse && lcn < 0 && negative == TNegativeLcn::Invalid) return std::nullopt;
    out.push_back({vcn, int64_t(r.RunLength), r.IsSparse ? -1 : lcn});
    vcn += int64_t(r.RunLength);
  }
  return vcn;
}

// Each turn serves as much as one extent covers. With C = 4096, offset 10000 is cluster 2, byte
// 1808; an extent of clusters 0 to 3 then yields at most 2 * 4096 - 1808 = 6384 bytes. C must not
// be 0. An empty dest succeeds without a read.
bool ReadFileBytes(platform::TVolume& volume, std::span<const TMFT_EXTENTS> extents, uint32_t C,
                   uint64_t fileOffset, std::span<uint8_t> dest) {
  size_t done = 0;
  while (done < dest.size()) {
    const uint64_t at = fileOffset + done;
    const uint64_t v = at / C, o = at % C;
    auto e = std::upper_bound(extents.begin(), extents.end(), v,
                              [](uint64_t x, const TMFT_EXTENTS& ex) { return int64_t(x) < ex.VCNStart; });
    // The search finds the first extent starting after v, so the one before it is the only
    // candidate; the length test below catches a gap behind it.
    if (e == extents.begin()) break;
    --e;
    if (v - uint64_t(e->VCNStart) >= uint64_t(e->VCNLength)) break;
    const uint64_t clustersLeft = uint64_t(e->VCNLength) - (v - uint64_t(e->VCNStart));
    uint64_t bytesLeft;
    if (__builtin_mul_overflow(clustersLeft, uint64_t(C), &bytesLeft)) bytesLeft = UINT64_MAX;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(dest.size() - done, bytesLeft - o));
    if (e->LCN < 0) {
      std::memset(dest.data() + done, 0, n);
    } else {
      uint64_t pos;
      if (__builtin_mul_overflow(uint64_t(e->LCN) + (v - uint64_t(e->VCNStart)), uint64_t(C), &pos) ||
          __builtin_add_overflow(pos, o, &pos))
        break;
      // A partly delivered range counts as unread: done stays put, and the clearing below wipes
      // those bytes too.
      if (volume.ReadAt(pos, dest.subspan(done, n)).Bytes != n) break;
    }
    done += n;
  }
  if (done == dest.size()) return true;
  std::memset(dest.data() + done, 0, dest.size() - done);
  return false;
}

std::vector<uint64_t> AttributeListDataRecords(std::span<const uint8_t> list, uint64_t base) {
  // Entry: u32 type at 0, u16 length at 4, u8 name length at 6, file reference at 16.
  std::vector<uint64_t> out;
  for (size_t pos = 0; pos + kListEntryFixedBytes <= list.size();) {
    const uint32_t type = Le32(list.data() + pos);
    const size_t length = Le16(list.data() + pos + 4);
    if (type == kAttrEnd || length < kListEntryFixedBytes) break;
    const uint64_t n = RecordNumberOf(Le64(list.data() + pos + 16));
    // Skips named streams, the base itself and repeats, since a record can appear in several
    // entries.
    if (type == kAttrData && list[pos + 6] == 0 && n != base &&
        std::find(out.begin(), out.end(), n) == out.end())
      out.push_back(n);
    pos += length;
  }
  return out;
}

}  // namespace quarnel::engine
