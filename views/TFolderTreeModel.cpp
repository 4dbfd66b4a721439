#include "views/TFolderTreeModel.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "engine/records/RecordOps.h"
#include "engine/records/TReadState.h"
#include "engine/rollup/RecordComparers.h"
#include "platform/text/TextKey.h"
#include "platform/text/Utf.h"
#include "platform/thread/ParallelFor.h"

namespace quarnel::views {

using engine::PMFT_RECORD;
using engine::TMFT_RECORD;

namespace {

constexpr size_t kNodesPerChunk = 8192;
constexpr size_t kFirstChunkNodes = 256;

QString ToQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

QString PathOf(const TMFT_RECORD& r) {
  const std::u16string p = engine::GetRecordPath(r);
  return ToQString(p);
}

// Going through uint32_t keeps a negative count from being sign-extended: -1 becomes 4294967295.
// With 64-bit results, two counts can be added without overflow.
uint64_t Unsigned(int32_t v) { return uint64_t(uint32_t(v)); }

int CompareUnsigned(uint64_t a, uint64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Siblings in name order. The name numbering (SortNameIndex) numbers each folder's children
// in this very order, so two numbered siblings compare by their numbers, which is much cheaper
// than comparing the names; unnumbered ones (0 before the first numbering) by their names.
int CompareNames(const TMFT_RECORD& a, const TMFT_RECORD& b) {
  if (a.SortNameIndex != b.SortNameIndex && a.SortNameIndex != 0 && b.SortNameIndex != 0)
    return a.SortNameIndex < b.SortNameIndex ? -1 : 1;
  return engine::CompareFoldedNames(a, b);
}

}  // namespace

namespace {

template <class D>
double DataDateOf(const D& d) {
  return d.IsFileNode ? d.NodeDate : d.MFTRec->ModifiedDate;
}

// One item's sort key in a column when its siblings are all numbered: the column's value,
// then the name number, compared as plain integers (no record is touched while sorting).
template <class Item>
struct TSortKey {
  uint64_t primary;
  int64_t name;
  Item item;
};

template <class D>
uint64_t PrimaryKey(const D& d, int column) {
  const TMFT_RECORD& r = *d.MFTRec;
  switch (column) {
    case colFolder:
      return d.IsFileNode ? 1 : 0;
    case colModified:
      return TFolderTreeModel::OrderedDateBits(DataDateOf(d));
    case colPercent:
    case colAllocated:
      return r.SubFoldersTotSizeAlloc;
    case colSize:
      return r.SubFoldersTotSize;
    case colFiles:
      return Unsigned(r.SubFoldersNumFiles());
    case colAttributes:
      return r.DOSAttrib;
    case colFolders:
      return Unsigned(r.SubFoldersNumDirs());
    case colItems:
      return Unsigned(r.SubFoldersNumDirs()) + Unsigned(r.SubFoldersNumFiles());
    default:
      return 0;
  }
}

template <class D>
int CompareData(const D& a, const D& b, int column) {
  if (column == colFolder) {
    if (a.IsFileNode) return b.IsFileNode ? 0 : 1;
    if (b.IsFileNode) return -1;
    return CompareNames(*a.MFTRec, *b.MFTRec);
  }
  // The keyed sort's primary keys, so that both sorts agree to the last tie.
  const int c = CompareUnsigned(PrimaryKey(a, column), PrimaryKey(b, column));
  return c != 0 ? c : CompareNames(*a.MFTRec, *b.MFTRec);
}

template <class Item>
auto KeyOrder(bool descending) {
  return [descending](const TSortKey<Item>& a, const TSortKey<Item>& b) {
    if (a.primary != b.primary) return descending ? a.primary > b.primary : a.primary < b.primary;
    return descending ? a.name > b.name : a.name < b.name;
  };
}

// Levels at least this long are sorted in parts on several threads and merged.
constexpr size_t kParallelSortMinimum = 1 << 16;

// A stable sort; a long range is sorted in parts on threads, then the parts are merged
// pairwise, each round's merges on threads too.
template <class T, class Less>
void StableSortInParts(std::vector<T>& v, Less less) {
  const size_t parts =
      v.size() < kParallelSortMinimum ? 1 : platform::ParallelParts(v.size(), kParallelSortMinimum / 2);
  if (parts <= 1) {
    std::stable_sort(v.begin(), v.end(), less);
    return;
  }
  std::vector<size_t> bounds;
  for (size_t i = 0; i <= parts; ++i) bounds.push_back(v.size() * i / parts);
  platform::ParallelFor(parts, parts, [&](size_t part, size_t, size_t) {
    std::stable_sort(v.begin() + ptrdiff_t(bounds[part]), v.begin() + ptrdiff_t(bounds[part + 1]), less);
  });
  std::vector<T> other(v.size());
  while (bounds.size() > 2) {
    const size_t runs = bounds.size() - 1, pairs = (runs + 1) / 2;
    platform::ParallelFor(pairs, pairs, [&](size_t p, size_t, size_t) {
      const auto first = v.begin() + ptrdiff_t(bounds[2 * p]);
      const auto mid = v.begin() + ptrdiff_t(bounds[std::min(2 * p + 1, runs)]);
      const auto last = v.begin() + ptrdiff_t(bounds[std::min(2 * p + 2, runs)]);
      std::merge(first, mid, mid, last, other.begin() + ptrdiff_t(bounds[2 * p]), less);
    });
    std::vector<size_t> merged;
    for (size_t i = 0; i < bounds.size(); i += 2) merged.push_back(bounds[i]);
    if (merged.back() != v.size()) merged.push_back(v.size());
    bounds = std::move(merged);
    v.swap(other);
  }
}

// Calls f for every child that is there. A folder's records lie anywhere in a table read's
// store (a volume in use writes them in no order): both lines of the first few are asked for
// at once (most folders hold only a few), then those of the one a few places ahead, so the
// pass over a list waits for memory once rather than once per child.
constexpr size_t kChildAhead = 8;
void PrefetchChild(PMFT_RECORD child) {
  if (!child) return;
  const char* at = reinterpret_cast<const char*>(child);
  __builtin_prefetch(at);
  __builtin_prefetch(at + 64);
}
template <class F>
void ForEachChild(std::span<PMFT_RECORD const> children, F f) {
  for (size_t i = 0; i < std::min(children.size(), kChildAhead); ++i) PrefetchChild(children[i]);
  for (size_t i = 0; i < children.size(); ++i) {
    if (i + kChildAhead < children.size()) PrefetchChild(children[i + kChildAhead]);
    if (children[i]) f(children[i]);
  }
}

template <class Item>
void SortKeys(std::vector<TSortKey<Item>>& keys, bool descending) {
  // Numbered siblings have numbers of their own, so no two keys tie and any sort gives the
  // one order; only a long level needs the parts that threads sort and merge.
  if (keys.size() < kParallelSortMinimum) {
    std::sort(keys.begin(), keys.end(), KeyOrder<Item>(descending));
    return;
  }
  StableSortInParts(keys, KeyOrder<Item>(descending));
}

}  // namespace

// A level too long to make at once: its rows are made in batches, in order, as the view
// scrolls down to them. Keys[Taken, end) are the items not made yet, in no order.
struct TFolderTreeModel::TPendingRows {
  std::vector<TSortKey<TKidDraft>> Keys;
  size_t Taken = 0;
  bool Descending = false;
};

TFolderTreeModel::TFolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {
  // The hidden root has no record to fetch from. Marked as made and expanded, it takes its
  // children from AddTreeNode, which then announces them to the views.
  FRoot.KidsMade = true;
  FRoot.Expanded = true;
}

TFolderTreeModel::~TFolderTreeModel() = default;

QString TFolderTreeModel::Tr(const char* english) const {
  return Display.Translate ? Display.Translate(english) : QString::fromUtf8(english);
}

TTreeNode* TFolderTreeModel::NewNodes(size_t count) {
  FNodeCount += count;
  if (count > kNodesPerChunk / 4) {
    // A big folder's rows get a block of their own; the open chunk stays for small ones.
    FBlocks.push_back(std::make_unique<TTreeNode[]>(count));
    return FBlocks.back().get();
  }
  if (FChunks.empty() || FChunkUsed + count > FChunkSize) {
    if (FChunks.empty() && count <= kFirstChunkNodes) {
      // A load makes the top levels only, a few rows: a small first chunk spares it the
      // zeroing of a whole one.
      FChunks.push_back(std::make_unique<TTreeNode[]>(kFirstChunkNodes));
      FChunkSize = kFirstChunkNodes;
    } else {
      FChunks.push_back(FSpareChunk.valid() ? FSpareChunk.get()
                                            : std::make_unique<TTreeNode[]>(kNodesPerChunk));
      FChunkSize = kNodesPerChunk;
    }
    FChunkUsed = 0;
  }
  TTreeNode* first = &FChunks.back()[FChunkUsed];
  FChunkUsed += count;
  // Half full: more rows are coming, so the next chunk is made meanwhile. A small tree starts
  // no thread.
  if (FChunkUsed > FChunkSize / 2) MakeSpareChunk();
  return first;
}

void TFolderTreeModel::MakeSpareChunk() {
  if (FSpareChunk.valid()) return;
  try {
    FSpareChunk =
        std::async(std::launch::async, [] { return std::make_unique<TTreeNode[]>(kNodesPerChunk); });
  } catch (const std::system_error&) {
    // No thread to be had: the next chunk is made where it is needed.
  }
}

void TFolderTreeModel::Clear() {
  beginResetModel();
  FRoot.Kids = {};
  FSelected = {};
  FPending.clear();
  {
    const std::lock_guard<std::mutex> hold(FKeptLock);
    FKept.clear();
  }
  FChunks.clear();
  FBlocks.clear();
  FChunkUsed = 0;
  FNodeCount = 0;
  endResetModel();
}

TTreeNode* TFolderTreeModel::AddTreeNode(int32_t depth, TTreeNode* parent, PMFT_RECORD record) {
  if (!record || record->Filtered) return nullptr;
  if (!parent) parent = &FRoot;
  const bool shown = parent->KidsMade;
  const int row = int(parent->Kids.size());
  if (shown) beginInsertRows(IndexOf(parent), row, row);
  TTreeNode* n = NewNodes(1);
  n->Data.NodeDate = record->ModifiedDate;
  n->Data.Depth = depth;
  n->Data.NodeParent = record->ParentMFTRec;
  n->Data.MFTRec = record;
  n->Parent = parent;
  n->Row = uint32_t(row);
  n->MayHaveKids = HasRecordChildren(*n);
  parent->Kids.push_back(n);
  if (shown) endInsertRows();
  return n;
}

// Looks at the records, not the nodes, and counts filtered children too. It may thus promise
// children that fetchMore then does not find. A group's children are those of the folder it stands
// under.
bool TFolderTreeModel::HasRecordChildren(const TTreeNode& node) const {
  if (node.Data.IsFileNode) return node.Data.NodeParent && !node.Data.NodeParent->Children().empty();
  return node.Data.MFTRec && !node.Data.MFTRec->Children().empty();
}

void TFolderTreeModel::MakeChildren(TTreeNode* node) {
  if (!node) return;
  if (!node->KidsMade) fetchMore(IndexOf(node));
  if (node->MoreKids) InsertRows(node, TakeRows(node, SIZE_MAX, true));
}

void TFolderTreeModel::fetchMore(const QModelIndex& parentIndex) {
  TTreeNode* node = Node(parentIndex);
  if (node && !node->KidsMade) InsertRows(node, MakeKids(node));
}

void TFolderTreeModel::FetchMoreRows(TTreeNode* node) {
  // Doubling: a scroll through the whole level costs a few passes over it, not one per page.
  if (node && node->MoreKids) InsertRows(node, TakeRows(node, std::max(kFirstRows, node->Kids.size()), true));
}

void TFolderTreeModel::InsertRows(TTreeNode* node, std::vector<TTreeNode*> rows) {
  if (rows.empty()) return;
  const auto append = [&] {
    if (node->Kids.empty())
      node->Kids = std::move(rows);
    else
      node->Kids.insert(node->Kids.end(), rows.begin(), rows.end());
  };
  if (!node->RowsAsked) {
    append();
    return;
  }
  const int first = int(node->Kids.size());
  beginInsertRows(IndexOf(node), first, first + int(rows.size()) - 1);
  append();
  endInsertRows();
}

// The keys of a level's rows: a folder's subfolders and then its file group (groupDraft()
// gives it) or its files, or a file group's files, each the filter shows.
template <class Key, class GroupDraft>
void TFolderTreeModel::KeyLevel(const TMFT_RECORD& folder, bool groupLevel, int column,
                                std::vector<Key>& keys, bool& numbered, GroupDraft groupDraft) const {
  auto add = [&](const TKidDraft& d) {
    numbered = numbered && (d.IsFileNode || d.MFTRec->SortNameIndex != 0);
    keys.push_back({PrimaryKey(d, column), d.MFTRec->SortNameIndex, d});
  };
  auto addRecord = [&](PMFT_RECORD rec) {
    if (rec && !rec->Filtered) add({rec, rec->ModifiedDate, false});
  };
  const auto children = folder.Children();
  keys.reserve(keys.size() + children.size());
  if (groupLevel) {
    ForEachChild(children, [&](PMFT_RECORD c) {
      if (!c->IsFolder()) addRecord(c);
    });
    return;
  }
  ForEachChild(children, [&](PMFT_RECORD c) {
    if (!c->IsFolder()) return;
    if (c->Folder) __builtin_prefetch(c->Folder);  // its totals are read when its node is made
    addRecord(c);
  });
  if (FileNodesEnabled && FileNodeMinGroupSize > 0 && FFileNodes &&
      folder.ThisFolderNumFiles() >= FileNodeMinGroupSize) {
    add(groupDraft());
  } else {
    for (PMFT_RECORD c : children)
      if (c && !c->IsFolder()) addRecord(c);
  }
}

namespace {

// The date a group row shows: its folder's latest file, also one hidden by the filter.
engine::TDateTime GroupDate(const TMFT_RECORD& folder) {
  engine::TDateTime date = 0;
  for (PMFT_RECORD c : folder.Children())
    if (c && !c->IsFolder()) date = std::max(date, c->ModifiedDate);
  return date;
}

}  // namespace

template <class Key>
void TFolderTreeModel::OrderDrafts(std::vector<Key>& keys, bool numbered, int column, bool descending,
                                   std::vector<TKidDraft>& drafts) const {
  drafts.clear();
  drafts.reserve(keys.size());
  if (numbered) {
    SortKeys(keys, descending);
    for (const auto& k : keys) drafts.push_back(k.item);
  } else {
    for (const auto& k : keys) drafts.push_back(k.item);
    OrderItems(
        drafts, [](const TKidDraft& d) -> const TKidDraft& { return d; }, column, descending);
  }
}

struct TLevelScratch::TImpl {
  std::vector<TFolderTreeModel::TRecordKid> Kids;
  std::vector<TSortKey<TFolderTreeModel::TKidDraft>> Keys;
  std::vector<TFolderTreeModel::TKidDraft> Drafts;
  engine::TMFT_RECORD Group;  // the level's file group, as its row's record would be
  engine::TFOLDER_TOTALS GroupTotals;
};
TLevelScratch::TLevelScratch() : F(std::make_unique<TImpl>()) {}
TLevelScratch::~TLevelScratch() = default;
TLevelScratch::TLevelScratch(TLevelScratch&&) noexcept = default;

// Levels this long are kept once listed: a drawing lists them again at every redraw, and a
// folder of a million files takes longer to sort than the rest of a drawing.
constexpr size_t kKeptLevel = 4096;

std::span<const TFolderTreeModel::TRecordKid> TFolderTreeModel::ListRecordLevel(
    const TMFT_RECORD& folder, bool groupLevel, int column, bool descending, TLevelScratch& scratch) const {
  std::vector<TRecordKid>& kids = scratch.F->Kids;
  const bool keep = folder.Children().size() >= kKeptLevel;
  const uintptr_t key = reinterpret_cast<uintptr_t>(&folder) * 2 + uintptr_t(groupLevel);
  if (keep) {
    const std::lock_guard<std::mutex> hold(FKeptLock);
    if (const auto it = FKept.find(key);
        it != FKept.end() && it->second.Column == column && it->second.Descending == descending)
      return it->second.Kids;
  }
  ListLevel(folder, groupLevel, column, descending, scratch, kids);
  if (!keep) return kids;
  const std::lock_guard<std::mutex> hold(FKeptLock);
  TKeptLevel& kept = FKept[key];
  kept = TKeptLevel{column, descending, kids};
  return kept.Kids;
}

void TFolderTreeModel::ListLevel(const TMFT_RECORD& folder, bool groupLevel, int column, bool descending,
                                 TLevelScratch& scratch, std::vector<TRecordKid>& kids) const {
  kids.clear();
  TLevelScratch::TImpl& x = *scratch.F;
  x.Keys.clear();
  bool numbered = true;
  KeyLevel(folder, groupLevel, column, x.Keys, numbered, [&] {
    TFileNodes::FillGroupRecord(folder, x.Group, x.GroupTotals);
    // Only the Modified order reads a group's date.
    return TKidDraft{&x.Group, column == colModified ? GroupDate(folder) : 0, true};
  });
  kids.reserve(x.Keys.size());
  const auto add = [&](const TKidDraft& d) {
    kids.push_back({d.IsFileNode ? &folder : d.MFTRec, d.IsFileNode});
  };
  if (numbered) {
    // No two keys tie, so any sort gives the rows' order; one thread, as a drawing's own
    // threads call this.
    std::sort(x.Keys.begin(), x.Keys.end(), KeyOrder<TKidDraft>(descending));
    for (const auto& k : x.Keys) add(k.item);
    return;
  }
  OrderDrafts(x.Keys, numbered, column, descending, x.Drafts);
  for (const TKidDraft& d : x.Drafts) add(d);
}

std::vector<TTreeNode*> TFolderTreeModel::MakeKids(TTreeNode* node) {
  node->KidsMade = true;
  node->SortStamp = FSortStamp;
  // Keyed as they are listed: the key is all a long level keeps of its rows until they are
  // made. The lists are kept from level to level, as the treemap makes thousands of levels.
  std::vector<TSortKey<TKidDraft>>& keys = FLists.F->Keys;
  keys.clear();
  const int column = FSortColumn;
  bool numbered = true;
  const bool groupLevel = node->Data.IsFileNode;
  const TMFT_RECORD& folder = groupLevel ? *node->Data.NodeParent : *node->Data.MFTRec;
  KeyLevel(folder, groupLevel, column, keys, numbered, [&] {
    return TKidDraft{FFileNodes->Make(folder), GroupDate(folder), true};
  });
  const bool descending = FSortOrder == Qt::DescendingOrder;
  if (keys.size() < kLazyRows || !numbered) {
    std::vector<TKidDraft>& drafts = FLists.F->Drafts;
    OrderDrafts(keys, numbered, column, descending, drafts);
    return MakeNodes(node, drafts.data(), drafts.size(), 0);
  }
  // A long level: only its first rows are put in order and made now; the rest wait, keyed,
  // until the view scrolls down to them.
  auto pending = std::make_unique<TPendingRows>();
  pending->Keys = std::move(keys);
  pending->Descending = descending;
  FPending[node] = std::move(pending);
  node->MoreKids = true;
  return TakeRows(node, kFirstRows, true);
}

std::vector<TTreeNode*> TFolderTreeModel::TakeRows(TTreeNode* node, size_t count, bool inOrder) {
  auto it = FPending.find(node);
  if (it == FPending.end()) return {};
  TPendingRows& p = *it->second;
  const auto first = p.Keys.begin() + ptrdiff_t(p.Taken);
  count = std::min(count, size_t(p.Keys.end() - first));
  if (inOrder) {
    const auto less = KeyOrder<TKidDraft>(p.Descending);
    const auto mid = first + ptrdiff_t(count);
    if (mid != p.Keys.end()) std::nth_element(first, mid, p.Keys.end(), less);
    std::sort(first, mid, less);
  }
  std::vector<TKidDraft> drafts;
  drafts.reserve(count);
  for (auto k = first; k != first + ptrdiff_t(count); ++k) drafts.push_back(k->item);
  p.Taken += count;
  if (p.Taken == p.Keys.size()) {
    FPending.erase(it);
    node->MoreKids = false;
  }
  return MakeNodes(node, drafts.data(), drafts.size(), node->Kids.size());
}

std::vector<TTreeNode*> TFolderTreeModel::MakeNodes(TTreeNode* node, const TKidDraft* drafts, size_t count,
                                                    size_t firstRow) {
  // The nodes lie in memory in row order, so the view's passes over the rows walk memory
  // forward instead of jumping around a million nodes.
  TTreeNode* block = NewNodes(count);
  std::vector<TTreeNode*> kids(count);
  const int32_t depth = node->Data.Depth;
  for (size_t i = 0; i < count; ++i) {
    const TKidDraft& d = drafts[i];
    TTreeNode& k = block[i];
    k.Data.IsFileNode = d.IsFileNode;
    k.Data.MFTRec = d.MFTRec;
    k.Data.NodeDate = d.NodeDate;
    if (d.IsFileNode) {
      k.Data.NodeParent = node->Data.MFTRec;
      k.Data.Depth = depth;
      if (FFileNodes) FFileNodes->FileNodesTree.push_back(&k);
    } else {
      k.Data.NodeParent = d.MFTRec->ParentMFTRec;
      k.Data.Depth = depth + (node->Data.IsFileNode ? 2 : 1);
    }
    k.Parent = node;
    k.Row = uint32_t(firstRow + i);
    k.MayHaveKids = HasRecordChildren(k);
    kids[i] = &k;
  }
  return kids;
}

// --- sorting ---

uint64_t TFolderTreeModel::OrderedDateBits(double d) {
  if (std::isnan(d)) return 0;
  if (d == 0) d = 0;
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
}

int TFolderTreeModel::CompareNodes(const TTreeNode& a, const TTreeNode& b, int column) {
  return CompareData(a.Data, b.Data, column);
}

template <class Item, class DataOf>
void TFolderTreeModel::OrderItems(std::vector<Item>& items, DataOf dataOf, int column,
                                  bool descending) const {
  const bool numbered = std::all_of(items.begin(), items.end(), [&dataOf](const Item& i) {
    const auto& d = dataOf(i);
    return d.IsFileNode || d.MFTRec->SortNameIndex != 0;
  });
  if (numbered && items.size() > 16) {
    // The same order as CompareNodes gives numbered siblings, on keys taken once.
    std::vector<TSortKey<Item>> keys;
    keys.reserve(items.size());
    for (const Item& i : items) {
      const auto& d = dataOf(i);
      keys.push_back({PrimaryKey(d, column), d.MFTRec->SortNameIndex, i});
    }
    SortKeys(keys, descending);
    for (size_t i = 0; i < keys.size(); ++i) items[i] = keys[i].item;
    return;
  }
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    return descending ? CompareData(dataOf(b), dataOf(a), column) < 0
                      : CompareData(dataOf(a), dataOf(b), column) < 0;
  });
}

void TFolderTreeModel::SortKids(TTreeNode* node) {
  // A level still waiting for rows is made whole first (inside the caller's layout change).
  if (node->MoreKids) {
    const std::vector<TTreeNode*> rest = TakeRows(node, SIZE_MAX, false);
    node->Kids.insert(node->Kids.end(), rest.begin(), rest.end());
  }
  OrderItems(
      node->Kids, [](const TTreeNode* k) -> const TTreeNodeData& { return k->Data; }, FSortColumn,
      FSortOrder == Qt::DescendingOrder);
  for (size_t i = 0; i < node->Kids.size(); ++i) node->Kids[i]->Row = uint32_t(i);
  node->SortStamp = FSortStamp;
}

void TFolderTreeModel::UpdatePersistentRows() {
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) {
    TTreeNode* n = Node(i);
    to.push_back(n ? createIndex(int(n->Row), i.column(), n) : QModelIndex());
  }
  changePersistentIndexList(from, to);
}

void TFolderTreeModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kTreeColumnCount) return;
  FSortColumn = column;
  FSortOrder = order;
  ++FSortStamp;
  emit layoutAboutToBeChanged();
  std::vector<TTreeNode*> stack{&FRoot};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    SortKids(n);
    for (TTreeNode* k : n->Kids)
      if (k->Expanded && k->KidsMade) stack.push_back(k);
  }
  UpdatePersistentRows();
  emit layoutChanged();
}

void TFolderTreeModel::EnsureSorted(TTreeNode* node) {
  // The node and the levels below it that stayed expanded while it was collapsed.
  std::vector<TTreeNode*> stale, stack{node};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    if (!n || !n->KidsMade) continue;
    if (n->SortStamp != FSortStamp) stale.push_back(n);
    for (TTreeNode* k : n->Kids)
      if (k->Expanded) stack.push_back(k);
  }
  if (stale.empty()) return;
  QList<QPersistentModelIndex> parents;
  for (TTreeNode* n : stale) parents.push_back(QPersistentModelIndex(IndexOf(n)));
  emit layoutAboutToBeChanged(parents);
  for (TTreeNode* n : stale) SortKids(n);
  UpdatePersistentRows();
  emit layoutChanged(parents);
}

void TFolderTreeModel::MakeSubtree(TTreeNode* top) {
  if (!top) top = &FRoot;
  // Rows appear below folders whose rows existed before; the view lays itself out afresh
  // after a layout change, so one change stands for all of them.
  emit layoutAboutToBeChanged();
  std::vector<TTreeNode*> stack{top};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    if (!n->KidsMade) {
      if (n->MayHaveKids) n->Kids = MakeKids(n);
      n->KidsMade = true;
    } else if (n->SortStamp != FSortStamp) {
      SortKids(n);
    }
    for (TTreeNode* k : n->Kids)
      if (k->MayHaveKids || !k->Kids.empty()) stack.push_back(k);
  }
  UpdatePersistentRows();
  emit layoutChanged();
}

// --- shown values ---

float TFolderTreeModel::PercentOfParent(const TTreeNode& node) const {
  const TMFT_RECORD& r = *node.Data.MFTRec;
  // A deleted record shows zero, whatever size it still holds.
  if (r.Deleted) return 0;
  const PMFT_RECORD p = node.Data.NodeParent;
  if (!p) return 100;
  // Percentages follow allocated size unless the tree is sorted by the size column.
  const bool bySize = FSortColumn == colSize;
  // Files in a group are measured against the folder's own files, not its whole subtree. With 200
  // allocated in own files out of 1000 in total, a file of 50 shows 25 percent inside the group
  // and 5 percent outside it.
  const bool inGroup = node.Parent && node.Parent->Data.IsFileNode;
  uint64_t denominator;
  if (inGroup)
    denominator = bySize ? p->ThisFolderTotSize() : p->ThisFolderTotSizeAlloc();
  else
    denominator = bySize ? p->SubFoldersTotSize : p->SubFoldersTotSizeAlloc;
  const uint64_t numerator = bySize ? ShownSize(r) : ShownAllocated(r);
  // An empty parent gives zero rather than a division by zero.
  if (denominator == 0) return 0;
  return float(double(numerator) / double(denominator) * 100.0);
}

QString TFolderTreeModel::CellText(const TTreeNode& node, int column) const {
  const TMFT_RECORD& r = *node.Data.MFTRec;
  const bool group = node.Data.IsFileNode;
  // The copied record of a drive's group has no parent either, hence the test for a group.
  const bool root = !group && !r.ParentMFTRec;
  auto size = [this](uint64_t n) { return Display.FormatSize ? Display.FormatSize(n) : QString::number(n); };
  switch (column) {
    case colFolder: {
      if (group) {
        const int32_t n = r.ThisFolderNumFiles();
        return QStringLiteral("[%1 %2 %3]")
            .arg(Locale.toString(qlonglong(n)), n == 1 ? Tr("file in") : Tr("files in"), PathOf(r));
      }
      if (root) {
        const QString path = PathOf(r);
        return Display.GetDriveCaption ? Display.GetDriveCaption(path) : path;
      }
      return ToQString(r.Name());
    }
    case colPercent:
      // Decimals outside 0 to 4 are pulled to the nearer limit.
      return Locale.toString(double(PercentOfParent(node)), 'f', std::clamp(Display.TreeDecimals, 0, 4)) +
             QStringLiteral(" %");
    case colSize:
      return size(ShownSize(r));
    case colAllocated: {
      const QString t = size(ShownAllocated(r));
      // Parentheses mark an amount that is flagged as not counted.
      return r.DoNotCountFlag ? QStringLiteral("(") + t + QStringLiteral(")") : t;
    }
    case colFiles:
    case colFolders:
    case colItems: {
      // Counts stay blank for files, so a zero here belongs to a folder.
      if (!r.IsFolder()) return {};
      const qlonglong files = r.SubFoldersNumFiles(), dirs = r.SubFoldersNumDirs();
      return Locale.toString(column == colFiles ? files : column == colFolders ? dirs : files + dirs);
    }
    case colModified:
      return Display.FormatDate(group ? node.Data.NodeDate : r.ModifiedDate, Locale);
    case colAttributes:
      if (group || root) return {};
      return Display.GetAttributeLetters ? Display.GetAttributeLetters(r.DOSAttrib) : QString();
    default:
      return {};
  }
}

// --- selection ---

void TFolderTreeModel::SetSelected(TTreeNode* node, bool selected) {
  // Deselecting clears the bit and leaves the entry in FSelected, which avoids a search through
  // the list. The bit decides; the list merely says where to look.
  if (!node || node == &FRoot || node->Selected == selected) return;
  node->Selected = selected;
  if (selected) FSelected.push_back(node);
}

void TFolderTreeModel::ClearSelection() {
  for (TTreeNode* n : FSelected) n->Selected = false;
  FSelected.clear();
}

std::vector<TTreeNode*> TFolderTreeModel::SelectedNodes() const {
  std::vector<TTreeNode*> out;
  // A node selected, deselected and selected again is listed twice, so duplicates are dropped
  // here. The order is that of first selection, not of the rows.
  std::unordered_set<TTreeNode*> seen;
  for (TTreeNode* n : FSelected)
    if (n->Selected && seen.insert(n).second) out.push_back(n);
  // Trims the list once leftovers dominate: with 10 nodes selected, it is rewritten when it holds
  // more than 84 entries.
  if (FSelected.size() > 2 * out.size() + 64) const_cast<TFolderTreeModel*>(this)->FSelected = out;
  return out;
}

bool TFolderTreeModel::IsSelected(const QModelIndex& index) const {
  const TTreeNode* n = Node(index);
  return n && n->Selected;
}

void TFolderTreeModel::MarkDeletedSubtree(TTreeNode* node, std::vector<TTreeNodeData*>& deletedNodes) {
  if (!node || node == &FRoot) return;
  std::vector<TTreeNode*> stack{node};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    if (!n->Data.MFTRec->Deleted) {
      n->Data.MFTRec->Deleted = true;
      deletedNodes.push_back(&n->Data);
    }
    // Below a node whose children were never made the records are marked all the same: the
    // next roll-up must not count them, and their nodes, if ever made, show them deleted.
    std::vector<PMFT_RECORD> records;
    if (n->KidsMade) {
      for (auto k = n->Kids.rbegin(); k != n->Kids.rend(); ++k) stack.push_back(*k);
      if (auto p = FPending.find(n); p != FPending.end()) {
        for (size_t i = p->second->Taken; i < p->second->Keys.size(); ++i) {
          const TKidDraft& d = p->second->Keys[i].item;
          if (!d.IsFileNode)
            records.push_back(d.MFTRec);
          else
            for (PMFT_RECORD c : n->Data.MFTRec->Children())
              if (c && !c->IsFolder()) records.push_back(c);
        }
      }
    } else if (n->Data.IsFileNode) {
      for (PMFT_RECORD c : n->Data.NodeParent->Children())
        if (c && !c->IsFolder()) records.push_back(c);
    } else {
      records.assign(n->Data.MFTRec->Children().begin(), n->Data.MFTRec->Children().end());
    }
    while (!records.empty()) {
      PMFT_RECORD r = records.back();
      records.pop_back();
      if (!r) continue;
      r->Deleted = true;
      for (PMFT_RECORD c : r->Children()) records.push_back(c);
    }
  }
  const QModelIndex first = IndexOf(node, 0);
  emit dataChanged(first, IndexOf(node, kTreeColumnCount - 1));
}

// --- QAbstractItemModel ---

TTreeNode* TFolderTreeModel::Node(const QModelIndex& index) const {
  // Trusts the pointer in the index, so an index kept across Clear must not be passed in.
  return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::IndexOf(const TTreeNode* node, int column) const {
  if (!node || node == &FRoot) return {};
  // The column goes into the index as given, and the row is the stored one, which is why stale Row
  // values would mislead the views.
  return createIndex(int(node->Row), column, const_cast<TTreeNode*>(node));
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const TTreeNode* p = parent.isValid() ? Node(parent) : &FRoot;
  if (p) p->RowsAsked = true;
  if (!p || row < 0 || column < 0 || column >= kTreeColumnCount || size_t(row) >= p->Kids.size() ||
      (parent.isValid() && parent.column() != 0))
    return {};
  return createIndex(row, column, p->Kids[size_t(row)]);
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
  const TTreeNode* n = Node(child);
  // Top-level nodes report an invalid parent, since the hidden root is never exposed as an index.
  if (!n || !n->Parent || n->Parent == &FRoot) return {};
  return createIndex(int(n->Parent->Row), 0, n->Parent);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  const TTreeNode* p = parent.isValid() ? Node(parent) : &FRoot;
  if (!p) return 0;
  p->RowsAsked = true;
  return int(p->Kids.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return kTreeColumnCount; }

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !FRoot.Kids.empty();
  if (parent.column() != 0) return false;
  const TTreeNode* p = Node(parent);
  // Before the fetch this is an estimate, enough for the view to draw an expander without making
  // nodes; afterwards the real list decides.
  return p->KidsMade ? !p->Kids.empty() : p->MayHaveKids;
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const {
  if (!parent.isValid() || parent.column() != 0) return false;
  const TTreeNode* p = Node(parent);
  // False once the children are made, even if none were found, so a view does not keep asking.
  return !p->KidsMade && p->MayHaveKids;
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
  const TTreeNode* n = Node(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
      return CellText(*n, index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(
          (index.column() == colFolder || index.column() == colModified || index.column() == colAttributes
               ? Qt::AlignLeft
               : Qt::AlignRight) |
          Qt::AlignVCenter));
    case Qt::ToolTipRole: {
      // Why a folder (or something below it) could not be read.
      const char* reason = !n->Data.IsFileNode && n->Data.MFTRec && index.column() == colFolder
                               ? engine::ReadStateReason(n->Data.MFTRec->ReadState)
                               : "";
      return *reason ? QVariant(Tr(reason)) : QVariant();
    }
    default:
      return {};
  }
}

QVariant TFolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kTreeColumnCount) return {};
  static const char* const kTitles[kTreeColumnCount] = {
      QUARNEL_TR_NOOP("Folder"),  QUARNEL_TR_NOOP("% of Parent"), QUARNEL_TR_NOOP("Size"),
      QUARNEL_TR_NOOP("Files"),   QUARNEL_TR_NOOP("Modified"),    QUARNEL_TR_NOOP("Attributes"),
      QUARNEL_TR_NOOP("Folders"), QUARNEL_TR_NOOP("Items"),       QUARNEL_TR_NOOP("Allocated")};
  if (role == Qt::DisplayRole) return Tr(kTitles[section]);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(
        (section == colFolder || section == colModified || section == colAttributes ? Qt::AlignLeft
                                                                                    : Qt::AlignRight) |
        Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const {
  const TTreeNode* n = Node(index);
  if (!n) return Qt::NoItemFlags;
  // Rows that can never open spare the view a look-up per row in its passes over them.
  const bool leaf = n->KidsMade ? n->Kids.empty() : !n->MayHaveKids;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
         (leaf ? Qt::ItemNeverHasChildren : Qt::NoItemFlags);
}

}  // namespace quarnel::views
