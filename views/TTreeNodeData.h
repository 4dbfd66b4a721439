#pragma once
// The data of one node of the folder tree (the file view's rows use the same record).
// GUI thread only. Records are not owned: they belong to their reader, or, for a file-group
// node, to the main window's TFileNodes.

#include <cstdint>
#include <optional>

#include "engine/records/TMFT_RECORD.h"
#include "engine/treemap/TTreemapRect.h"

namespace quarnel::views {

// A node's rectangle in the last treemap drawing, in the treemap's pixels.
using TTreemapRect = engine::TTreemapRect;

struct TTreeNodeData {
  bool IsFileNode = false;                    // a file-group node
  engine::TDateTime NodeDate = 0;             // UTC; a group node: the latest date of its folder's files
  int32_t Depth = 0;                          // 1 for a source's root; a group node has its folder's depth
  engine::PMFT_RECORD NodeParent = nullptr;   // the record's parent; a group node: its folder
  engine::PMFT_RECORD MFTRec = nullptr;       // the record shown; a group node: its group record
  std::optional<TTreemapRect> TreemapRect;    // held in the node: a drawing places rows by the ten thousand
  uint32_t TreemapStamp = 0;                  // the drawing that last wrote TreemapRect
};

}  // namespace quarnel::views
