// The filter pass: which records the include and exclude filters hide. Full paths, when the
// filters need them, are built one name at a time while walking the tree once.

#include <string>
#include <string_view>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "engine/filter/FilterFuncs.h"
#include "engine/filter/TFilterBudget.h"
#include "engine/rollup/TChildIndex.h"

namespace quarnel::engine {

namespace {

bool IsBlank(std::u16string_view s) {
  for (char16_t c : s)
    if (c > u' ') return false;
  return true;
}

void AppendSeparator(std::u16string& path, char16_t sep) {
  if (path.empty() || path.back() != sep) path.push_back(sep);
}

}  // namespace

void TNTFS_FILES::FilterResults(const std::u16string& FilterInclude, const std::u16string& FilterExclude,
                                bool ForceFilterFlag, bool FilterFullPath, bool /*FoldersOnlyFlag*/) {
  FilterError.clear();
  if (!ForceFilterFlag && IsBlank(FilterInclude) && IsBlank(FilterExclude)) return;
  FWalkSumsReady = false;  // records get marked: the next roll-up must look at every one
  TFilters_AND include, exclude;
  bool fullPath = FilterFullPath;
  ParseFilterPair(FilterInclude, FilterExclude, include, exclude, fullPath);
  // What the walk excluded is not there, and every record it kept passed the same match.
  const bool useExclude =
      !exclude.empty() && !(FExcludeApplied && FExcludeApplied->first == FilterExclude &&
                            FExcludeApplied->second == fullPath);
  TFilterBudget budget;
  struct TFreeFilters {
    TFilters_AND& a;
    TFilters_AND& b;
    ~TFreeFilters() {
      FreeFilter(a);
      FreeFilter(b);
    }
  } freeFilters{include, exclude};

  // The exclude filter counts size and "=folder" items as matched, as during a walk.
  auto decideByName = [&](TMFT_RECORD& r) {
    r.Filtered = !MatchFilter(r, include, fullPath, true, &budget);
    if (!r.Filtered && useExclude) r.Filtered = MatchFilter(r, exclude, fullPath, false, &budget);
  };
  auto decideByPath = [&](TMFT_RECORD& r, std::u16string_view path, char16_t sep) {
    r.Filtered = !MatchFilter(r, include, true, true, path, sep, &budget);
    if (!r.Filtered && useExclude) r.Filtered = MatchFilter(r, exclude, true, false, path, sep, &budget);
  };
  // An expression too complex ends the pass: no record stays hidden by a half-done pass.
  auto stopped = [&] {
    if (!budget.Exceeded()) return false;
    FilterError = budget.Message();
    for (PMFT_RECORD r : FFileList)
      if (r) r->Filtered = false;
    return true;
  };

  if (!fullPath) {
    for (PMFT_RECORD r : FFileList) {
      if (r) decideByName(*r);
      if (budget.Exceeded()) break;
    }
    if (stopped()) return;
  } else {
    TChildIndex tree;
    tree.Build(FFileList, FStore, [](const TMFT_RECORD&) { return true; });
    struct TLevel {
      uint32_t slot;
      uint32_t next;
      size_t prefix;  // path length up to and including this folder's separator
    };
    std::vector<TLevel> levels;
    std::u16string path;
    for (PMFT_RECORD root : FFileList)
      if (root && !root->ParentMFTRec)
        decideByPath(*root, BuildRecordPath(*root, false, true), PathSeparatorOf(*root));
    for (uint32_t rs = 0; rs < tree.SlotCount(); ++rs) {
      const TMFT_RECORD& root = *tree.Slot(rs).Rec;
      if (root.ParentMFTRec) continue;
      const char16_t sep = PathSeparatorOf(root);
      path.assign(root.Name());
      AppendSeparator(path, sep);
      levels.push_back({rs, 0, path.size()});
      while (!levels.empty() && !budget.Exceeded()) {
        TLevel& level = levels.back();
        const auto kids = tree.AllChildren(level.slot);
        if (level.next >= kids.size()) {
          levels.pop_back();
          continue;
        }
        // The walk visits records in tree order, not in the order they lie in memory: ask
        // for the next ones early.
        if (level.next + 16 < kids.size()) __builtin_prefetch(kids[level.next + 16]);
        if (level.next + 8 < kids.size()) __builtin_prefetch(kids[level.next + 8]->Filename);
        TMFT_RECORD& c = *kids[level.next++];
        path.resize(level.prefix);
        path += c.Name();
        if (c.IsFolder()) AppendSeparator(path, sep);
        decideByPath(c, path, sep);
        const uint32_t cs = tree.SlotOf(&c);
        if (cs != TChildIndex::kNone) {
          AppendSeparator(path, sep);
          levels.push_back({cs, 0, path.size()});  // level is invalid from here on
        }
      }
    }
    // Records on a parent cycle of a damaged read have no root to build from.
    for (uint32_t s = 0; s < tree.SlotCount() && !budget.Exceeded(); ++s) {
      if (tree.Slot(s).Reached) continue;
      for (PMFT_RECORD c : tree.AllChildren(s)) decideByName(*c);
    }
    if (stopped()) return;
  }

  // Every folder on the way to a shown record is shown. A walk stops at the first ancestor
  // already shown: that one clears (or has cleared) the rest of the way itself.
  for (PMFT_RECORD r : FFileList) {
    if (!r || r->Filtered) continue;
    for (PMFT_RECORD p = r->ParentMFTRec; p && p->Filtered; p = p->ParentMFTRec) p->Filtered = false;
  }
}

}  // namespace quarnel::engine
