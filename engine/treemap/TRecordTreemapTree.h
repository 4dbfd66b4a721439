#pragma once
// The drawing walk's tree over plain records, in the folder tree's default order (largest
// allocated size first): a source's treemap without a window, for the batch tools, the tests
// and the benchmarks. Rectangles are not cached. Reads records only; the thread that owns
// the reader.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/records/TMFT_RECORD.h"
#include "engine/treemap/TreemapColors.h"
#include "engine/treemap/TreemapWalk.h"

namespace quarnel::engine {

class TRecordTreemapTree {
public:
  using Node = const TMFT_RECORD*;

  TRecordTreemapTree(bool allocated, TFileColorChoice colors) : FAllocated(allocated), FColors(colors) {}

  bool HasChildNodes(Node n) const {
    for (PMFT_RECORD c : n->Children())
      if (c && !c->Filtered) return true;
    return false;
  }
  void ListChildren(Node n, std::vector<Node>& kids, std::vector<uint64_t>& sizes) const {
    for (PMFT_RECORD c : n->Children()) {
      if (!c || c->Filtered) continue;
      if (FAllocated ? (c->SubFoldersTotSizeAlloc > 0 && !c->DoNotCountFlag) : c->SubFoldersTotSize > 0) {
        kids.push_back(c);
        // The walk soon asks each child for its children or its name: start those loads now,
        // as the records lie scattered and each look is a cache miss otherwise.
        if (c->Folder)
          __builtin_prefetch(c->Folder);
        else
          __builtin_prefetch(c->Filename);
      }
    }
    const auto larger = [](Node a, Node b) { return a->SubFoldersTotSizeAlloc > b->SubFoldersTotSizeAlloc; };
    // Most folders hold a few children: an insertion sort keeps them stable without the
    // buffer a stable sort allocates per call.
    if (kids.size() <= 32) {
      for (size_t i = 1; i < kids.size(); ++i)
        for (size_t j = i; j > 0 && larger(kids[j], kids[j - 1]); --j) std::swap(kids[j], kids[j - 1]);
    } else {
      std::stable_sort(kids.begin(), kids.end(), larger);
    }
    for (Node k : kids) sizes.push_back(FAllocated ? k->SubFoldersTotSizeAlloc : k->SubFoldersTotSize);
  }
  bool IsFileNode(Node) const { return false; }
  void StoreRect(Node, const TTreemapRect*) {}
  uint32_t FileColor(Node n) { return GetFileColor(n->Name(), FColors, FCache); }
  void FolderLabel(Node, const TLabelRect&) {}
  void FileLabel(Node, const TLabelRect&) {}
  void Skipped(Node) { ++SkippedCount; }
  // Records are only read, so forks may walk at once; each keeps its own colour cache.
  TRecordTreemapTree Fork() const { return TRecordTreemapTree(FAllocated, FColors); }
  void Join(TRecordTreemapTree& fork) { SkippedCount += fork.SkippedCount; }

  uint64_t SkippedCount = 0;

private:
  bool FAllocated;
  TFileColorChoice FColors;
  TFileColorCache FCache;
};

}  // namespace quarnel::engine
