#pragma once
// Squarified layout of one folder's children: rows laid along the shorter side of the free
// rectangle, each row grown while its worst aspect ratio does not get worse. Pure function;
// any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/treemap/TTreemapRect.h"

namespace quarnel::engine {

// A folder stops after this many rows, and no row starts at this child index or later:
// children past the cut-off are left unplaced (they are not drawn one by one; the area left
// for them is the result's Rest, so every byte still has its share of the picture).
inline constexpr int kMaxLayoutRows = 1000;
inline constexpr size_t kMaxRowStartIndex = 50000;

struct TSquarifyResult {
  std::vector<TTreemapRect> Rects;  // one per size, in their order
  std::vector<uint8_t> Placed;      // 0: past the cut-off; its rect is left as zeros
  bool HasRest = false;             // some children are past the cut-off
  TTreemapRect Rest{};              // the free rectangle that was left for them
  std::vector<uint64_t> Remaining;  // scratch: the sums from each index to the end
};

// Lays out sizes (in their given order, normally largest first) inside free. Reuses the
// result's storage.
void SquarifyLayout(std::span<const uint64_t> sizes, const TTreemapRect& free, TSquarifyResult& out);

}  // namespace quarnel::engine
