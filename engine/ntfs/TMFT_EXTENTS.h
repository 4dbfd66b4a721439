#pragma once
// Where the $MFT file's clusters lie on the volume, and positions of records and clusters
// found through them or through a record's own data runs.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

// One extent of the $MFT file: clusters [VCNStart, VCNStart + VCNLength) of the file lie
// from volume cluster LCN on. A reader's list is sorted by VCNStart, without overlaps.
struct TMFT_EXTENTS {
  int64_t VCNStart = 0;
  int64_t VCNLength = 0;
  int64_t LCN = 0;
};

// A byte position on the volume and how many records (or clusters) follow it contiguously,
// itself included. A record larger than a cluster that crosses a run boundary counts 0.
struct TDiskPos {
  uint64_t Position = 0;
  uint64_t Count = 0;
};

// Record n of the file described by runs (R = record size, C = cluster size); nullopt when
// the runs do not reach it, it lies in a sparse run, or the arithmetic would overflow.
std::optional<TDiskPos> GetMFTRecordPos(std::span<const TDATA_RUN> runs, uint64_t n, uint32_t R, uint32_t C);
// The same over the $MFT extents.
std::optional<TDiskPos> GetMFTRecordPos2(std::span<const TMFT_EXTENTS> extents, uint64_t n, uint32_t R,
                                         uint32_t C);
// Cluster v of the file described by runs; Count in clusters.
std::optional<TDiskPos> GetClusterPos(std::span<const TDATA_RUN> runs, uint64_t v, uint32_t C);
// Cluster v of the $MFT file.
std::optional<TDiskPos> GetClusterPos2(std::span<const TMFT_EXTENTS> extents, uint64_t v, uint32_t C);

}  // namespace quarnel::engine
