#pragma once
// The mapping pairs (data runs) of a non-resident attribute.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

struct TDataRunTotals {
  int32_t NumDataRuns = 0;
  uint64_t TotDataRunClusters = 0;  // clusters on disk: sparse runs and a negative first run count none
};

// Decodes the mapping pairs in pairs (the attribute's bytes from its mapping-pairs offset to
// its end). Each pair: a header byte (low nibble: bytes of the length, high nibble: bytes of
// the offset), the unsigned length, the signed offset relative to the previous run. A zero
// header or a field wider than 8 bytes ends the list. With runs given it also receives them
// (the first run's offset is absolute, IsOffset false; later runs relative, IsOffset true).
// False when a pair runs past the end of pairs or the cluster total overflows: the record
// is corrupt.
bool DecodeDataRuns(std::span<const uint8_t> pairs, TDataRunTotals& totals, std::vector<TDATA_RUN>* runs);

}  // namespace quarnel::engine
