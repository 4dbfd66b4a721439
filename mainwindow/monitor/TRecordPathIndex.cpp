/*
 * Follows a "/"-separated path down from the root record, one folder per step, and keeps the
 * hashed children of each folder it passes for later look-ups.
 */
#include "mainwindow/monitor/TRecordPathIndex.h"

#include "engine/UpcaseTable.h"

namespace quarnel::mainwindow {

using engine::PMFT_RECORD;

std::u16string TRecordPathIndex::Key(std::u16string_view name) const {
  std::u16string key(name);
  if (FIgnoreCase) engine::UpcaseString(key);
  return key;
}

const TRecordPathIndex::TNames& TRecordPathIndex::ChildrenOf(PMFT_RECORD folder) {
  // One try_emplace both finds and creates the entry, so a folder without children is remembered
  // too and not listed again.
  auto [at, made] = FFolders.try_emplace(folder);
  if (made) {
    const auto children = folder->Children();
    at->second.reserve(children.size());
    // The first of two names that fold alike wins, as a look-up through the list would give.
    for (PMFT_RECORD c : children)
      if (c) at->second.try_emplace(Key(c->Name()), c);
  }
  return at->second;
}

PMFT_RECORD TRecordPathIndex::Find(std::u16string_view path) {
  PMFT_RECORD rec = FRoot;
  while (rec && !path.empty()) {
    const size_t slash = path.find(u'/');
    const std::u16string_view name = path.substr(0, slash);
    path = slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(slash + 1);
    // Empty pieces are skipped, so "a//b/" finds the same record as "a/b".
    if (name.empty()) continue;
    const TNames& names = ChildrenOf(rec);
    const auto hit = names.find(Key(name));
    rec = hit == names.end() ? nullptr : hit->second;
  }
  return rec == FRoot ? nullptr : rec;
}

}  // namespace quarnel::mainwindow
