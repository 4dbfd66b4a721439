#pragma once
// The folder tree's model: one top-level node per source, below each folder its subfolders
// and then its files (or one file-group node holding them), built over the readers' records.
//
// Nodes are made lazily: a folder's children are made when the view first asks for them
// (fetchMore, on first expansion) and sorted then by the current order; a sort reorders only
// the levels whose children exist, and a level that was collapsed at the time is put in order
// when it is next expanded (EnsureSorted). Selection is one bit per node (TNodeSelection),
// so selecting many rows costs nothing per row beyond that bit.
//
// The model reads records and never changes them, except MarkDeletedSubtree's Deleted flags.
// It relies on the records' child spans from the last roll-up: clear it before a new roll-up.
// GUI thread only.

#include <QAbstractItemModel>
#include <QLocale>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "views/TFileNodes.h"
#include "views/TTreeDisplay.h"
#include "views/TTreeNodeData.h"

namespace quarnel::views {

enum TTreeColumn : int {
  colFolder = 0,
  colPercent = 1,
  colSize = 2,
  colFiles = 3,
  colModified = 4,
  colAttributes = 5,
  colFolders = 6,
  colItems = 7,
  colAllocated = 8,
  kTreeColumnCount = 9,
};

struct TTreeNode {
  TTreeNodeData Data;
  TTreeNode* Parent = nullptr;  // the invisible root for a top-level node
  std::vector<TTreeNode*> Kids;
  uint32_t Row = 0;        // position among its siblings
  uint32_t SortStamp = 0;  // the model's sort generation its children were last put in
  bool KidsMade = false;
  bool Selected = false;
  bool Expanded = false;     // as the view last reported
  bool MayHaveKids = false;  // the record had children when the node was made
  bool MoreKids = false;     // a long level: more rows are made as the view scrolls to them
  // Someone has asked for its rows (their count or an index): from then on rows that come
  // are announced. Rows no one has asked for yet (the treemap makes thousands of levels no
  // view has opened) simply are there when asked.
  mutable bool RowsAsked = false;
};

// Lists of one thread's record-level listings (TFolderTreeModel::ListRecordLevel).
class TLevelScratch {
public:
  TLevelScratch();
  ~TLevelScratch();
  TLevelScratch(TLevelScratch&&) noexcept;

private:
  friend class TFolderTreeModel;
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

class TFolderTreeModel : public QAbstractItemModel {
  Q_OBJECT

public:
  explicit TFolderTreeModel(QObject* parent = nullptr);
  ~TFolderTreeModel() override;

  // --- loading ---
  // Drops every node (and with them their treemap rectangles) and the selection.
  void Clear();
  // Adds a node for record under parent (nullptr: top level) and returns it; nothing for an
  // empty or filtered record. Its children are made when first asked for.
  TTreeNode* AddTreeNode(int32_t depth, TTreeNode* parent, engine::PMFT_RECORD record);
  // File-group nodes: where their records go, whether this load may make them, from how many
  // files (0 or less: never). Read when a folder's children are made.
  void SetFileNodes(TFileNodes* fileNodes) { FFileNodes = fileNodes; }
  bool FileNodesEnabled = true;
  int FileNodeMinGroupSize = 4;
  bool MakesFileNodes() const { return FileNodesEnabled && FFileNodes; }

  // --- node access ---
  TTreeNode* Node(const QModelIndex& index) const;
  QModelIndex IndexOf(const TTreeNode* node, int column = 0) const;
  TTreeNode* InvisibleRoot() { return &FRoot; }
  int TopLevelCount() const { return int(FRoot.Kids.size()); }
  // Makes all of node's children now (no-op when made); the view's expansion makes them by
  // itself, the first rows of a long level at once and the rest as they scroll into view.
  void MakeChildren(TTreeNode* node);
  // The next rows of a long level (the view asks as they near the bottom of the view).
  void FetchMoreRows(TTreeNode* node);
  // Levels at least this long are made lazily, kFirstRows rows first.
  static constexpr size_t kLazyRows = 20000;
  static constexpr size_t kFirstRows = 1024;
  size_t NodeCount() const { return FNodeCount; }

  // --- sorting ---
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortDirection() const { return FSortOrder; }
  // Sorts every made level that is shown (expanded, or the top level); the others when
  // next expanded.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // Called when node is expanded: puts its children in the current order when they are not.
  void EnsureSorted(TTreeNode* node);
  // Makes the children of top (nullptr: every node) and of every node below it, and puts
  // every level below it in the current order, in one layout change (Expand All).
  void MakeSubtree(TTreeNode* top);
  // A level's children as its rows would list them in column's order, from the records
  // alone: folder's subfolders and its file group or files (groupLevel: the files of folder's
  // group). What the treemap draws without making rows; several threads may list at once,
  // each with a scratch of its own. A group comes as its folder with Group set.
  struct TRecordKid {
    const engine::TMFT_RECORD* Record;
    bool Group;
  };
  // The list stays valid until the next listing through the same scratch or the next Clear.
  // Long levels are kept as listed until then, as rows are not sorted again when totals
  // change.
  std::span<const TRecordKid> ListRecordLevel(const engine::TMFT_RECORD& folder, bool groupLevel, int column,
                                              bool descending, TLevelScratch& scratch) const;
  // Whether node's made children are in the current order.
  bool InCurrentOrder(const TTreeNode* node) const { return node->SortStamp == FSortStamp; }
  void SetExpanded(TTreeNode* node, bool expanded) {
    if (node) node->Expanded = expanded;
  }
  // The comparer of two sibling nodes in a column, ascending.
  static int CompareNodes(const TTreeNode& a, const TTreeNode& b, int column);
  // A date as an unsigned number in the same order, as the date columns sort. Dates that are
  // not numbers sort before every date, so the order stays a strict one; -0 and 0 are one day.
  static uint64_t OrderedDateBits(double d);

  // --- shown values ---
  static uint64_t ShownSize(const engine::TMFT_RECORD& r) {
    return r.DoNotCountFlag ? r.FileSize : r.SubFoldersTotSize;
  }
  static uint64_t ShownAllocated(const engine::TMFT_RECORD& r) {
    return r.DoNotCountFlag ? r.AllocSize : r.SubFoldersTotSizeAlloc;
  }
  // Percent of the parent, on sizes when the tree is sorted by Size, else on allocated sizes.
  float PercentOfParent(const TTreeNode& node) const;
  // The text of a cell as drawn.
  QString CellText(const TTreeNode& node, int column) const;

  TTreeDisplay Display;
  QLocale Locale;

  // --- selection (one bit per node) ---
  void SetSelected(TTreeNode* node, bool selected);
  void ClearSelection();
  // The selected nodes, in selection order (no duplicates).
  std::vector<TTreeNode*> SelectedNodes() const;
  bool IsSelected(const QModelIndex& index) const;

  // Sets Deleted on node's record and on every made node below it, depth-first in child
  // order; each newly marked node's data goes to deletedNodes. Below nodes whose children
  // were never made, the records are marked (they have no node data to list).
  void MarkDeletedSubtree(TTreeNode* node, std::vector<TTreeNodeData*>& deletedNodes);

  // --- QAbstractItemModel ---
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
  void NodeSelectionChanged();

private:
  friend class TLevelScratch;
  // count nodes side by side in memory.
  TTreeNode* NewNodes(size_t count);
  struct TKidDraft {
    engine::PMFT_RECORD MFTRec;
    engine::TDateTime NodeDate;
    bool IsFileNode;
  };
  struct TPendingRows;
  // Makes node's first child nodes (all of a short level) in the current order, without
  // telling the views.
  std::vector<TTreeNode*> MakeKids(TTreeNode* node);
  // The next count waiting rows of a long level, in order (or, inOrder false, as they come).
  std::vector<TTreeNode*> TakeRows(TTreeNode* node, size_t count, bool inOrder);
  std::vector<TTreeNode*> MakeNodes(TTreeNode* node, const TKidDraft* drafts, size_t count, size_t firstRow);
  // Appends rows to node's children with the views told.
  void InsertRows(TTreeNode* node, std::vector<TTreeNode*> rows);
  // Puts items in the order of column; dataOf(item) gives an item's node data.
  template <class Item, class DataOf>
  void OrderItems(std::vector<Item>& items, DataOf dataOf, int column, bool descending) const;
  void ListLevel(const engine::TMFT_RECORD& folder, bool groupLevel, int column, bool descending,
                 TLevelScratch& scratch, std::vector<TRecordKid>& kids) const;
  template <class Key, class GroupDraft>
  void KeyLevel(const engine::TMFT_RECORD& folder, bool groupLevel, int column, std::vector<Key>& keys,
                bool& numbered, GroupDraft groupDraft) const;
  template <class Key>
  void OrderDrafts(std::vector<Key>& keys, bool numbered, int column, bool descending,
                   std::vector<TKidDraft>& drafts) const;
  void SortKids(TTreeNode* node);
  // Persistent indexes follow their nodes to their new rows.
  void UpdatePersistentRows();
  bool HasRecordChildren(const TTreeNode& node) const;
  void MakeSpareChunk();
  QString Tr(const char* english) const;

  TTreeNode FRoot;
  std::vector<std::unique_ptr<TTreeNode[]>> FChunks;
  // The next chunk, made on a thread of its own while this one fills up: fresh memory costs
  // a page fault per page, and a walk that makes rows by the ten thousand (the treemap's)
  // would take them all on this thread.
  std::future<std::unique_ptr<TTreeNode[]>> FSpareChunk;
  std::vector<std::unique_ptr<TTreeNode[]>> FBlocks;  // the rows of big folders, one block each
  size_t FChunkUsed = 0;
  size_t FChunkSize = 0;  // nodes in the last chunk
  size_t FNodeCount = 0;
  TFileNodes* FFileNodes = nullptr;
  int FSortColumn = colAllocated;
  Qt::SortOrder FSortOrder = Qt::DescendingOrder;
  uint32_t FSortStamp = 1;
  std::unordered_map<const TTreeNode*, std::unique_ptr<TPendingRows>> FPending;
  TLevelScratch FLists;               // MakeKids' lists, kept for the next level
  std::vector<TTreeNode*> FSelected;  // every node whose bit was set, maybe cleared since
  struct TKeptLevel {
    int Column;
    bool Descending;
    std::vector<TRecordKid> Kids;
  };
  mutable std::mutex FKeptLock;                             // a drawing's threads list at once
  mutable std::unordered_map<uintptr_t, TKeptLevel> FKept;  // by folder and group level
};

}  // namespace quarnel::views
