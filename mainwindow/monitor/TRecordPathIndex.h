#pragma once
// Finds the record of a path below a reader's root by hashed name look-ups, one per level:
// each folder's children are hashed the first time a path passes through that folder, so a
// burst of removal notices costs a look-up each, not a scan of the siblings. Names compare by
// the source's rule: exactly on Linux walks, through the upper-case table on NTFS sources.
//
// Holds record pointers of one reader; valid while that reader's records are (drop it with the
// results). A record marked deleted after its folder was hashed is still found: callers check
// Deleted. GUI thread only.

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::mainwindow {

class TRecordPathIndex {
public:
  TRecordPathIndex(engine::PMFT_RECORD root, bool ignoreCase) : FRoot(root), FIgnoreCase(ignoreCase) {}

  // The record of a "/"-separated path relative to the root; nil when no listed record has
  // it, and for the empty path (the root itself).
  engine::PMFT_RECORD Find(std::u16string_view relativePath);

private:
  using TNames = std::unordered_map<std::u16string, engine::PMFT_RECORD>;
  const TNames& ChildrenOf(engine::PMFT_RECORD folder);
  std::u16string Key(std::u16string_view name) const;

  engine::PMFT_RECORD FRoot;
  bool FIgnoreCase;
  std::unordered_map<engine::PMFT_RECORD, TNames> FFolders;
};

}  // namespace quarnel::mainwindow
