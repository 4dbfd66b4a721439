// The mapping-pairs decoder, the extents built from its runs and the attribute-list readers
// alone, on arbitrary bytes: nothing may read outside its input, and what decodes must
// build extents without overflowing.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/ntfs/DataRuns.h"
#include "engine/ntfs/FileExtents.h"

using namespace quarnel::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      TDataRunTotals totals;
      std::vector<TDATA_RUN> runs;
      if (DecodeDataRuns(bytes, totals, &runs)) {
        if (runs.size() != size_t(totals.NumDataRuns)) __builtin_trap();
        std::vector<TMFT_EXTENTS> extents;
        (void)AppendRunExtents(runs, 0, TNegativeLcn::Hole, extents);
        extents.clear();
        (void)AppendRunExtents(runs, int64_t(data[0]) << 20, TNegativeLcn::Invalid, extents);
      }
      TDataRunTotals alone;
      (void)DecodeDataRuns(bytes, alone, nullptr);
      break;
    }
    case 1:
      (void)AttributeListDataRecords(bytes, data[0]);
      break;
    default: {
      // A record's attribute chain: its unnamed $DATA and its attribute list.
      TDataParts parts;
      (void)CollectDataParts(bytes, parts, (data[0] & 4) != 0);
      break;
    }
  }
  return 0;
}
