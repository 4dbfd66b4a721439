/*
 * Puts a folder's child records in the order the folder tree would show them. Of takes the column,
 * direction and grouping from the model; Kids and GroupFiles then fill the caller's list and pass
 * it to Sort. A group entry holds the folder itself as its record, so its keys are read from the
 * folder's own totals. Kids adds that entry last, and Sort relies on this to find it.
 */
#include "mainwindow/export/TTreeRecordOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/rollup/RecordComparers.h"
#include "views/TFolderTreeModel.h"

namespace quarnel::mainwindow {

namespace {

using engine::TMFT_RECORD;
using TKid = TTreeRecordOrder::TKid;

// Going through uint32_t stops sign extension: -1 becomes 4294967295, not the largest 64-bit
// value.
uint64_t Unsigned(int32_t v) { return uint64_t(uint32_t(v)); }

// The newest date of a folder's files, every file counted (also one hidden by the filter):
// a group node's date.
double GroupDate(const TMFT_RECORD& folder) {
  // Stays 0 for a folder without files.
  double date = 0;
  for (const TMFT_RECORD* c : folder.Children())
    if (c && !c->IsFolder()) date = std::max(date, c->ModifiedDate);
  return date;
}

// The tree's sort key of a child in a column. A group node carries a copy of its folder's
// record holding the totals of the folder's own files; here they are read off the folder.
uint64_t PrimaryKey(const TKid& k, int column, double groupDate) {
  const TMFT_RECORD& r = *k.Rec;
  switch (column) {
    case views::colFolder:
      // In the name column a group sorts after its siblings when ascending and before them when
      // descending.
      return k.Group ? 1 : 0;
    case views::colModified:
      // Dates become unsigned bits, so one integer comparison serves every column.
      return views::TFolderTreeModel::OrderedDateBits(k.Group ? groupDate : r.ModifiedDate);
    case views::colPercent:
    case views::colAllocated:
      return k.Group ? r.ThisFolderTotSizeAlloc() : r.SubFoldersTotSizeAlloc;
    case views::colSize:
      return k.Group ? r.ThisFolderTotSize() : r.SubFoldersTotSize;
    case views::colFiles:
      return Unsigned(k.Group ? r.ThisFolderNumFiles() : r.SubFoldersNumFiles());
    case views::colAttributes:
      return r.DOSAttrib;
    case views::colFolders:
      return Unsigned(k.Group ? r.ThisFolderNumDirs() : r.SubFoldersNumDirs());
    case views::colItems:
      // A group counts the folder's direct entries, a record everything below it: 2 folders and 5
      // files give 7.
      return k.Group ? Unsigned(r.ThisFolderNumDirs()) + Unsigned(r.ThisFolderNumFiles())
                     : Unsigned(r.SubFoldersNumDirs()) + Unsigned(r.SubFoldersNumFiles());
    // Other columns give equal keys, which leaves the order to the names.
    default:
      return 0;
  }
}

int CompareUnsigned(uint64_t a, uint64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Name order: the name numbers where both have one, else the folded names.
int CompareNames(const TMFT_RECORD& a, const TMFT_RECORD& b) {
  // 0 means no number. Equal numbers also fall through to the folded names.
  if (a.SortNameIndex != b.SortNameIndex && a.SortNameIndex != 0 && b.SortNameIndex != 0)
    return a.SortNameIndex < b.SortNameIndex ? -1 : 1;
  return engine::CompareFoldedNames(a, b);
}

// Holds the key worked out once per child, so that sorting does not compute it again at each
// comparison.
struct TKey {
  uint64_t Primary;
  int64_t Name;
  TKid Kid;
};

}  // namespace

TTreeRecordOrder TTreeRecordOrder::Of(const views::TFolderTreeModel& model) {
  TTreeRecordOrder o;
  o.Column = model.SortColumn();
  o.Descending = model.SortDirection() == Qt::DescendingOrder;
  o.FileGroups = model.MakesFileNodes();
  o.MinGroupSize = model.FileNodeMinGroupSize;
  return o;
}

void TTreeRecordOrder::Kids(const TMFT_RECORD& folder, std::vector<TKid>& kids) const {
  kids.clear();
  const auto children = folder.Children();
  for (const TMFT_RECORD* c : children)
    if (c && c->IsFolder() && !c->Filtered) kids.push_back({c, false});
  // With MinGroupSize 4, a folder of 4 files gets one group and a folder of 3 lists its files. The
  // count is the folder's total, while the files listed leave out filtered ones. 0 or less turns
  // grouping off.
  if (FileGroups && MinGroupSize > 0 && folder.ThisFolderNumFiles() >= MinGroupSize) {
    kids.push_back({&folder, true});
  } else {
    for (const TMFT_RECORD* c : children)
      if (c && !c->IsFolder() && !c->Filtered) kids.push_back({c, false});
  }
  Sort(folder, kids);
}

void TTreeRecordOrder::GroupFiles(const TMFT_RECORD& folder, std::vector<TKid>& files) const {
  files.clear();
  for (const TMFT_RECORD* c : folder.Children())
    if (c && !c->IsFolder() && !c->Filtered) files.push_back({c, false});
  Sort(folder, files);
}

void TTreeRecordOrder::Sort(const TMFT_RECORD& folder, std::vector<TKid>& kids) const {
  if (kids.size() < 2) return;
  const bool grouped = kids.back().Group;
  // Finding the date walks all children, so it is done only when a group is sorted by date.
  const double groupDate = grouped && Column == views::colModified ? GroupDate(folder) : 0;
  // One unnumbered record sends the whole list to the slower comparison below; a group needs no
  // number.
  const bool numbered = std::all_of(kids.begin(), kids.end(),
                                    [](const TKid& k) { return k.Group || k.Rec->SortNameIndex != 0; });
  if (numbered) {
    // Numbered siblings have unique (key, number) pairs: any stable order of them is the tree's.
    thread_local std::vector<TKey> keys;
    // Clearing keeps the memory for this thread's next call.
    keys.clear();
    for (const TKid& k : kids) keys.push_back({PrimaryKey(k, Column, groupDate), k.Rec->SortNameIndex, k});
    const bool down = Descending;
    std::stable_sort(keys.begin(), keys.end(), [down](const TKey& a, const TKey& b) {
      // Descending turns ties round too: sizes 10, 10, 20 with numbers 1, 2, 3 come out as 3, 2,
      // 1.
      if (a.Primary != b.Primary) return down ? a.Primary > b.Primary : a.Primary < b.Primary;
      return down ? a.Name > b.Name : a.Name < b.Name;
    });
    for (size_t i = 0; i < kids.size(); ++i) kids[i] = keys[i].Kid;
    return;
  }
  const int column = Column;
  auto compare = [&](const TKid& a, const TKid& b) {
    if (column == views::colFolder) {
      // A group's record is the parent folder, so its name must not be compared with the
      // children's here.
      if (a.Group) return b.Group ? 0 : 1;
      if (b.Group) return -1;
      return CompareNames(*a.Rec, *b.Rec);
    }
    const int c = CompareUnsigned(PrimaryKey(a, column, groupDate), PrimaryKey(b, column, groupDate));
    return c != 0 ? c : CompareNames(*a.Rec, *b.Rec);
  };
  std::stable_sort(kids.begin(), kids.end(), [&](const TKid& a, const TKid& b) {
    // Swapping the arguments reverses keys and ties alike, yet leaves truly equal entries in their
    // listed order.
    return Descending ? compare(b, a) < 0 : compare(a, b) < 0;
  });
}

}  // namespace quarnel::mainwindow
