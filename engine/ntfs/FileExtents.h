#pragma once
// A file's clusters as extents: built from its data runs, read through, and the extension
// records its attribute list names for further pieces of its unnamed $DATA. Both the reader's
// volume branch and the volume facts query use these; each keeps its own answer to damaged
// runs, so the results say where a list stopped instead of deciding for the caller.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/ntfs/TMFT_EXTENTS.h"
#include "engine/records/TMFT_RECORD.h"
#include "platform/volume/TVolume.h"

namespace quarnel::engine {

// What a run that is not sparse but starts before cluster 0 is.
enum class TNegativeLcn {
  Hole,     // kept with its LCN: it reads as zeros
  Invalid,  // the run is damaged
};

// Appends the extents of runs to out, from file cluster firstVcn (>= 0) on. Sparse runs get
// LCN -1 and read as zeros; a run of length 0 only moves the cluster base of the next run.
// Returns the file cluster after the last run, or nothing at the first damaged run (a
// position that overflows, or as negative says); the extents before it stay in out.
std::optional<int64_t> AppendRunExtents(std::span<const TDATA_RUN> runs, int64_t firstVcn,
                                        TNegativeLcn negative, std::vector<TMFT_EXTENTS>& out);

// Reads dest.size() bytes of a file from byte fileOffset through its extents (sorted by
// VCNStart, no overlaps; C is the cluster size). Extents with LCN < 0 read as zeros. False when
// a part lies outside the extents, a position overflows or the volume does not deliver it;
// what was not read is then zero.
bool ReadFileBytes(platform::TVolume& volume, std::span<const TMFT_EXTENTS> extents, uint32_t C,
                   uint64_t fileOffset, std::span<uint8_t> dest);

// The records other than base that an attribute list (its value bytes) names for pieces of
// the unnamed $DATA, each once, in list order. The walk ends at the end marker, at an entry
// shorter than its fixed part, or where the list ends.
std::vector<uint64_t> AttributeListDataRecords(std::span<const uint8_t> list, uint64_t base);

}  // namespace quarnel::engine
