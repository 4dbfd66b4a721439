/*
 * Decodes NTFS run lists and maps a file cluster or record number to a byte position on the
 * volume. FindCluster walks decoded runs, while FindCluster2 searches sorted extents; both give a
 * volume cluster and the clusters left from there. RecordPos and ClusterPos turn that pair into
 * bytes, and an empty result from a lookup passes straight through them.
 */
#include "engine/ntfs/DataRuns.h"

#include <optional>

#include "engine/ntfs/TMFT_EXTENTS.h"

namespace quarnel::engine {

// A zero header, or a length or offset wider than eight bytes, ends the list and still returns
// true. False means a pair cut off by the end of the input or a cluster total that overflowed; the
// outputs then hold only partial results.
bool DecodeDataRuns(std::span<const uint8_t> pairs, TDataRunTotals& totals, std::vector<TDATA_RUN>* runs) {
  totals = {};
  if (runs) runs->clear();
  size_t pos = 0;
  while (pos < pairs.size()) {
    const uint8_t header = pairs[pos];
    if (header == 0) break;
    const unsigned lengthBytes = header & 0x0F;
    const unsigned offsetBytes = header >> 4;
    if (lengthBytes > 8 || offsetBytes > 8) break;
    if (pos + 1 + lengthBytes + offsetBytes > pairs.size()) return false;
    ++pos;
    uint64_t length = 0;
    for (unsigned i = 0; i < lengthBytes; ++i) length |= uint64_t(pairs[pos + i]) << (8 * i);
    pos += lengthBytes;
    uint64_t raw = 0;
    for (unsigned i = 0; i < offsetBytes; ++i) raw |= uint64_t(pairs[pos + i]) << (8 * i);
    pos += offsetBytes;
    // Offsets are signed, so a set top bit is extended: the single byte F0 becomes -16. Eight
    // bytes fill the value already, and a shift by 64 would be undefined.
    if (offsetBytes > 0 && offsetBytes < 8 && (pairs[pos - 1] & 0x80))
      raw |= ~uint64_t(0) << (8 * offsetBytes);
    const int64_t offset = static_cast<int64_t>(raw);

    const bool first = totals.NumDataRuns == 0;
    ++totals.NumDataRuns;
    // Sparse runs, and a first run with a negative offset, count as runs but add nothing to the
    // cluster total.
    if (offsetBytes > 0 && !(first && offset < 0)) {
      if (__builtin_add_overflow(totals.TotDataRunClusters, length, &totals.TotDataRunClusters)) return false;
    }
    // The first offset is absolute and later ones are relative to the run before. A sparse run
    // carries offset 0, so it leaves the running position unchanged.
    if (runs) runs->push_back({length, offset, !first, offsetBytes == 0});
  }
  return true;
}

namespace {

// (a + b) * c + d without overflow, for non-negative cluster arithmetic.
std::optional<uint64_t> Position(uint64_t cluster, uint64_t C, uint64_t o) {
  uint64_t p;
  if (__builtin_mul_overflow(cluster, C, &p) || __builtin_add_overflow(p, o, &p)) return std::nullopt;
  return p;
}

// Finds the run holding file cluster v: its volume cluster and the clusters left in it.
std::optional<TDiskPos> FindCluster(std::span<const TDATA_RUN> runs, uint64_t v) {
  // s is the file cluster where the current run starts and L its volume cluster. With 8 clusters
  // at 100, then 4 at offset -20, file cluster 9 gives volume cluster 81 with 3 left.
  uint64_t s = 0;
  int64_t L = 0;
  for (const TDATA_RUN& r : runs) {
    if (r.IsOffset) {
      if (__builtin_add_overflow(L, r.Offset, &L)) return std::nullopt;
    } else {
      L = r.Offset;
    }
    if (v >= s && v - s < r.RunLength) {
      if (r.IsSparse || L < 0) return std::nullopt;
      uint64_t lcn;
      if (__builtin_add_overflow(uint64_t(L), v - s, &lcn)) return std::nullopt;
      return TDiskPos{lcn, r.RunLength - (v - s)};
    }
    if (__builtin_add_overflow(s, r.RunLength, &s)) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TDiskPos> FindCluster2(std::span<const TMFT_EXTENTS> extents, uint64_t v) {
  // Sorted by VCNStart: the last extent starting at or before v is the only candidate.
  size_t lo = 0, hi = extents.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (uint64_t(extents[mid].VCNStart) <= v) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // lo now counts the extents that start at or before v, so zero means v lies ahead of them all.
  if (lo == 0) return std::nullopt;
  const TMFT_EXTENTS& e = extents[lo - 1];
  // Signs are tested before the casts to unsigned; a v in a gap behind the extent fails the length
  // test.
  if (e.VCNStart < 0 || e.LCN < 0 || e.VCNLength <= 0 || v - uint64_t(e.VCNStart) >= uint64_t(e.VCNLength))
    return std::nullopt;
  const uint64_t into = v - uint64_t(e.VCNStart);
  return TDiskPos{uint64_t(e.LCN) + into, uint64_t(e.VCNLength) - into};
}

// o is the byte offset inside the cluster. With C 4096, R 1024, o 2048 and 3 clusters left, 10
// records follow. The count is 0 when the record starts here but runs past the end of the run.
std::optional<TDiskPos> RecordPos(std::optional<TDiskPos> cluster, uint64_t o, uint32_t R, uint32_t C) {
  if (!cluster) return std::nullopt;
  const auto pos = Position(cluster->Position, C, o);
  uint64_t bytes;
  if (!pos || __builtin_mul_overflow(cluster->Count, uint64_t(C), &bytes)) return std::nullopt;
  return TDiskPos{*pos, (bytes - o) / R};
}

// The position is in bytes, but the count stays in clusters.
std::optional<TDiskPos> ClusterPos(std::optional<TDiskPos> cluster, uint32_t C) {
  if (!cluster) return std::nullopt;
  const auto pos = Position(cluster->Position, C, 0);
  if (!pos) return std::nullopt;
  return TDiskPos{*pos, cluster->Count};
}

}  // namespace

// Record 6 of 1024 bytes starts at byte 6144: file cluster 1, offset 2048 with 4096-byte clusters.
std::optional<TDiskPos> GetMFTRecordPos(std::span<const TDATA_RUN> runs, uint64_t n, uint32_t R, uint32_t C) {
  uint64_t byte;
  if (R == 0 || C == 0 || __builtin_mul_overflow(n, uint64_t(R), &byte)) return std::nullopt;
  return RecordPos(FindCluster(runs, byte / C), byte % C, R, C);
}

std::optional<TDiskPos> GetMFTRecordPos2(std::span<const TMFT_EXTENTS> extents, uint64_t n, uint32_t R,
                                         uint32_t C) {
  uint64_t byte;
  if (R == 0 || C == 0 || __builtin_mul_overflow(n, uint64_t(R), &byte)) return std::nullopt;
  return RecordPos(FindCluster2(extents, byte / C), byte % C, R, C);
}

std::optional<TDiskPos> GetClusterPos(std::span<const TDATA_RUN> runs, uint64_t v, uint32_t C) {
  return ClusterPos(FindCluster(runs, v), C);
}

std::optional<TDiskPos> GetClusterPos2(std::span<const TMFT_EXTENTS> extents, uint64_t v, uint32_t C) {
  return ClusterPos(FindCluster2(extents, v), C);
}

}  // namespace quarnel::engine
