#pragma once
// Where a file's unnamed $DATA lies: the pieces a record holds, its clusters as extents built
// from their runs and read through, and the extension records its attribute list names for
// further pieces. Both the reader's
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

// One piece of a file's unnamed $DATA as a record holds it: its first file cluster, its runs.
struct TDataPiece {
  uint64_t StartingVcn = 0;
  std::vector<TDATA_RUN> Runs;
};

// What one record holds of a file's unnamed $DATA and of its attribute list.
struct TDataParts {
  std::vector<TDataPiece> Pieces;                // non-resident pieces, in record order
  std::optional<std::vector<uint8_t>> Resident;  // a resident value
  uint64_t DataSize = 0;                         // of the resident value or of the piece at cluster 0
  std::vector<uint8_t> AttributeList;            // a resident list's value
  std::vector<TDATA_RUN> AttributeListRuns;      // a non-resident list's runs
  uint64_t AttributeListSize = 0;                // a non-resident list's bytes
  bool NonResidentList = false;
};

// Adds the unnamed $DATA of a fixed-up record, and with wantList its attribute list, to parts.
// False when the attribute chain or a run list in them is corrupt.
bool CollectDataParts(std::span<const uint8_t> rec, TDataParts& parts, bool wantList);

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
