#include "views/TFolderTreeModel.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "engine/records/RecordOps.h"
#include "engine/records/TReadState.h"
#include "engine/rollup/RecordComparers.h"
#include "platform/text/Utf.h"

namespace quarnel::views {

using engine::PMFT_RECORD;
using engine::TMFT_RECORD;

namespace {

constexpr size_t kNodesPerChunk = 4096;

QString ToQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

QString PathOf(const TMFT_RECORD& r) {
  const std::u16string p = engine::GetRecordPath(r);
  return ToQString(p);
}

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

// Dates that are not numbers sort before every date, so the order stays a strict one.
double DateKey(double d) { return std::isnan(d) ? -std::numeric_limits<double>::infinity() : d; }

double NodeDateOf(const TTreeNode& n) {
  return n.Data.IsFileNode ? n.Data.NodeDate : n.Data.MFTRec->ModifiedDate;
}

}  // namespace

TFolderTreeModel::TFolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {
  FRoot.KidsMade = true;
  FRoot.Expanded = true;
}

TFolderTreeModel::~TFolderTreeModel() = default;

QString TFolderTreeModel::Tr(const char* english) const {
  return Display.Translate ? Display.Translate(english) : QString::fromUtf8(english);
}

TTreeNode* TFolderTreeModel::NewNode() {
  if (FChunks.empty() || FChunkUsed == kNodesPerChunk) {
    FChunks.push_back(std::make_unique<TTreeNode[]>(kNodesPerChunk));
    FChunkUsed = 0;
  }
  ++FNodeCount;
  return &FChunks.back()[FChunkUsed++];
}

void TFolderTreeModel::Clear() {
  beginResetModel();
  FRoot.Kids = {};
  FSelected = {};
  FChunks.clear();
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
  TTreeNode* n = NewNode();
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

bool TFolderTreeModel::HasRecordChildren(const TTreeNode& node) const {
  if (node.Data.IsFileNode) return node.Data.NodeParent && !node.Data.NodeParent->Children().empty();
  return node.Data.MFTRec && !node.Data.MFTRec->Children().empty();
}

void TFolderTreeModel::MakeChildren(TTreeNode* node) {
  if (!node || node->KidsMade) return;
  fetchMore(IndexOf(node));
}

void TFolderTreeModel::fetchMore(const QModelIndex& parentIndex) {
  TTreeNode* node = Node(parentIndex);
  if (!node || node->KidsMade) return;
  node->KidsMade = true;
  std::vector<TTreeNode*> kids;
  const int32_t depth = node->Data.Depth;
  auto add = [&](int32_t d, PMFT_RECORD rec) {
    if (!rec || rec->Filtered) return;
    TTreeNode* n = NewNode();
    n->Data.NodeDate = rec->ModifiedDate;
    n->Data.Depth = d;
    n->Data.NodeParent = rec->ParentMFTRec;
    n->Data.MFTRec = rec;
    n->Parent = node;
    n->MayHaveKids = !rec->Children().empty();
    kids.push_back(n);
  };
  if (node->Data.IsFileNode) {
    for (PMFT_RECORD c : node->Data.NodeParent->Children())
      if (c && !c->IsFolder()) add(depth + 2, c);
  } else {
    const TMFT_RECORD& rec = *node->Data.MFTRec;
    const auto children = rec.Children();
    for (PMFT_RECORD c : children)
      if (c && c->IsFolder()) add(depth + 1, c);
    if (FileNodesEnabled && FileNodeMinGroupSize > 0 && FFileNodes &&
        rec.ThisFolderNumFiles() >= FileNodeMinGroupSize) {
      TTreeNode* g = NewNode();
      g->Data.IsFileNode = true;
      g->Data.MFTRec = FFileNodes->Make(rec);
      g->Data.NodeParent = node->Data.MFTRec;
      g->Data.Depth = depth;
      // Every file counts, also one hidden by the filter.
      for (PMFT_RECORD c : children)
        if (c && !c->IsFolder()) g->Data.NodeDate = std::max(g->Data.NodeDate, c->ModifiedDate);
      g->Parent = node;
      g->MayHaveKids = true;
      FFileNodes->FileNodesTree.push_back(g);
      kids.push_back(g);
    } else {
      for (PMFT_RECORD c : children)
        if (c && !c->IsFolder()) add(depth + 1, c);
    }
  }
  if (kids.empty()) return;
  beginInsertRows(parentIndex, 0, int(kids.size()) - 1);
  node->Kids = std::move(kids);
  node->Kids.shrink_to_fit();
  SortKids(node);
  endInsertRows();
}

// --- sorting ---

int TFolderTreeModel::CompareNodes(const TTreeNode& a, const TTreeNode& b, int column) {
  const TMFT_RECORD& ra = *a.Data.MFTRec;
  const TMFT_RECORD& rb = *b.Data.MFTRec;
  int c = 0;
  switch (column) {
    case colFolder:
      if (a.Data.IsFileNode) return b.Data.IsFileNode ? 0 : 1;
      if (b.Data.IsFileNode) return -1;
      return CompareNames(ra, rb);
    case colModified: {
      const double da = DateKey(NodeDateOf(a)), db = DateKey(NodeDateOf(b));
      c = da > db ? 1 : (da < db ? -1 : 0);
      break;
    }
    case colPercent:
    case colAllocated:
      c = CompareUnsigned(ra.SubFoldersTotSizeAlloc, rb.SubFoldersTotSizeAlloc);
      break;
    case colSize:
      c = CompareUnsigned(ra.SubFoldersTotSize, rb.SubFoldersTotSize);
      break;
    case colFiles:
      c = CompareUnsigned(Unsigned(ra.SubFoldersNumFiles()), Unsigned(rb.SubFoldersNumFiles()));
      break;
    case colAttributes:
      c = CompareUnsigned(ra.DOSAttrib, rb.DOSAttrib);
      break;
    case colFolders:
      c = CompareUnsigned(Unsigned(ra.SubFoldersNumDirs()), Unsigned(rb.SubFoldersNumDirs()));
      break;
    case colItems:
      c = CompareUnsigned(Unsigned(ra.SubFoldersNumDirs()) + Unsigned(ra.SubFoldersNumFiles()),
                          Unsigned(rb.SubFoldersNumDirs()) + Unsigned(rb.SubFoldersNumFiles()));
      break;
    default:
      break;
  }
  return c != 0 ? c : CompareNames(ra, rb);
}

namespace {

// A date as an unsigned number in the same order; not-a-number first, like DateKey.
uint64_t OrderedBits(double d) {
  if (std::isnan(d)) return 0;
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
}

// One node's sort key in a column when its siblings are all numbered: the column's value,
// then the name number, compared as plain integers (no record is touched while sorting).
struct TSortKey {
  uint64_t primary;
  int64_t name;
  TTreeNode* node;
};

uint64_t PrimaryKey(const TTreeNode& n, int column) {
  const TMFT_RECORD& r = *n.Data.MFTRec;
  switch (column) {
    case colFolder:
      return n.Data.IsFileNode ? 1 : 0;
    case colModified:
      return OrderedBits(NodeDateOf(n));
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

}  // namespace

void TFolderTreeModel::SortKids(TTreeNode* node) {
  const int column = FSortColumn;
  const bool numbered = std::all_of(node->Kids.begin(), node->Kids.end(), [](const TTreeNode* k) {
    return k->Data.IsFileNode || k->Data.MFTRec->SortNameIndex != 0;
  });
  if (numbered && node->Kids.size() > 16) {
    // The same order as CompareNodes gives numbered siblings, on keys taken once.
    std::vector<TSortKey> keys;
    keys.reserve(node->Kids.size());
    for (TTreeNode* k : node->Kids)
      keys.push_back({PrimaryKey(*k, column), k->Data.MFTRec->SortNameIndex, k});
    auto less = [](const TSortKey& a, const TSortKey& b) {
      return a.primary != b.primary ? a.primary < b.primary : a.name < b.name;
    };
    if (FSortOrder == Qt::AscendingOrder)
      std::stable_sort(keys.begin(), keys.end(), less);
    else
      std::stable_sort(keys.begin(), keys.end(),
                       [&less](const TSortKey& a, const TSortKey& b) { return less(b, a); });
    for (size_t i = 0; i < keys.size(); ++i) {
      node->Kids[i] = keys[i].node;
      node->Kids[i]->Row = uint32_t(i);
    }
    node->SortStamp = FSortStamp;
    return;
  }
  if (FSortOrder == Qt::AscendingOrder) {
    std::stable_sort(node->Kids.begin(), node->Kids.end(), [column](const TTreeNode* a, const TTreeNode* b) {
      return CompareNodes(*a, *b, column) < 0;
    });
  } else {
    std::stable_sort(node->Kids.begin(), node->Kids.end(), [column](const TTreeNode* a, const TTreeNode* b) {
      return CompareNodes(*b, *a, column) < 0;
    });
  }
  for (size_t i = 0; i < node->Kids.size(); ++i) node->Kids[i]->Row = uint32_t(i);
  node->SortStamp = FSortStamp;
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
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) {
    TTreeNode* n = Node(i);
    to.push_back(n ? createIndex(int(n->Row), i.column(), n) : QModelIndex());
  }
  changePersistentIndexList(from, to);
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
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) {
    TTreeNode* n = Node(i);
    to.push_back(n ? createIndex(int(n->Row), i.column(), n) : QModelIndex());
  }
  changePersistentIndexList(from, to);
  emit layoutChanged(parents);
}

// --- shown values ---

float TFolderTreeModel::PercentOfParent(const TTreeNode& node) const {
  const TMFT_RECORD& r = *node.Data.MFTRec;
  if (r.Deleted) return 0;
  const PMFT_RECORD p = node.Data.NodeParent;
  if (!p) return 100;
  const bool bySize = FSortColumn == colSize;
  const bool inGroup = node.Parent && node.Parent->Data.IsFileNode;
  uint64_t denominator;
  if (inGroup)
    denominator = bySize ? p->ThisFolderTotSize() : p->ThisFolderTotSizeAlloc();
  else
    denominator = bySize ? p->SubFoldersTotSize : p->SubFoldersTotSizeAlloc;
  const uint64_t numerator = bySize ? ShownSize(r) : ShownAllocated(r);
  if (denominator == 0) return 0;
  return float(double(numerator) / double(denominator) * 100.0);
}

QString TFolderTreeModel::CellText(const TTreeNode& node, int column) const {
  const TMFT_RECORD& r = *node.Data.MFTRec;
  const bool group = node.Data.IsFileNode;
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
      return Locale.toString(double(PercentOfParent(node)), 'f', std::clamp(Display.TreeDecimals, 0, 4)) +
             QStringLiteral(" %");
    case colSize:
      return size(ShownSize(r));
    case colAllocated: {
      const QString t = size(ShownAllocated(r));
      return r.DoNotCountFlag ? QStringLiteral("(") + t + QStringLiteral(")") : t;
    }
    case colFiles:
    case colFolders:
    case colItems: {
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
  std::unordered_set<TTreeNode*> seen;
  for (TTreeNode* n : FSelected)
    if (n->Selected && seen.insert(n).second) out.push_back(n);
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
    if (n->KidsMade) {
      for (auto k = n->Kids.rbegin(); k != n->Kids.rend(); ++k) stack.push_back(*k);
      continue;
    }
    // Below a node whose children were never made the records are marked all the same: the
    // next roll-up must not count them, and their nodes, if ever made, show them deleted.
    std::vector<PMFT_RECORD> records;
    if (n->Data.IsFileNode) {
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
  return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::IndexOf(const TTreeNode* node, int column) const {
  if (!node || node == &FRoot) return {};
  return createIndex(int(node->Row), column, const_cast<TTreeNode*>(node));
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const TTreeNode* p = parent.isValid() ? Node(parent) : &FRoot;
  if (!p || row < 0 || column < 0 || column >= kTreeColumnCount || size_t(row) >= p->Kids.size() ||
      (parent.isValid() && parent.column() != 0))
    return {};
  return createIndex(row, column, p->Kids[size_t(row)]);
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
  const TTreeNode* n = Node(child);
  if (!n || !n->Parent || n->Parent == &FRoot) return {};
  return createIndex(int(n->Parent->Row), 0, n->Parent);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  const TTreeNode* p = parent.isValid() ? Node(parent) : &FRoot;
  return p ? int(p->Kids.size()) : 0;
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return kTreeColumnCount; }

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !FRoot.Kids.empty();
  if (parent.column() != 0) return false;
  const TTreeNode* p = Node(parent);
  return p->KidsMade ? !p->Kids.empty() : p->MayHaveKids;
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const {
  if (!parent.isValid() || parent.column() != 0) return false;
  const TTreeNode* p = Node(parent);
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
      "Folder", "% of Parent", "Size", "Files", "Modified", "Attributes", "Folders", "Items", "Allocated"};
  if (role == Qt::DisplayRole) return Tr(kTitles[section]);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(
        (section == colFolder || section == colModified || section == colAttributes ? Qt::AlignLeft
                                                                                    : Qt::AlignRight) |
        Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace quarnel::views
