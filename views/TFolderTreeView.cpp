#include "views/TFolderTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <unordered_set>

#include "engine/records/RecordOps.h"
#include "views/HeaderWidths.h"
#include "views/TFolderTreeDelegate.h"

namespace quarnel::views {

namespace {

// Widths at 96 dpi and display positions, by column index.
constexpr int kWidths[kTreeColumnCount] = {227, 81, 90, 70, 140, 70, 70, 70, 90};
// Indexed by column, the value being the place on screen: colAllocated is column 8 but shown at
// position 3, right after the size, and colAttributes comes last at 8.
constexpr int kPositions[kTreeColumnCount] = {0, 1, 2, 5, 7, 8, 6, 4, 3};

}  // namespace

TFolderTreeView::TFolderTreeView(QWidget* parent) : QTreeView(parent) {
  FModel = new TFolderTreeModel(this);
  setModel(FModel);
  FSelection = new TNodeSelectionModel(FModel, this);
  setSelectionModel(FSelection);
  FDelegate = new TFolderTreeDelegate(FModel, this);
  setItemDelegate(FDelegate);

  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setRootIsDecorated(true);
  setItemsExpandable(true);
  setSortingEnabled(false);  // our own header rule, not Qt's
  setMouseTracking(true);
  setAutoScroll(true);

  QHeaderView* h = header();
  h->setSectionsMovable(true);
  h->setSectionsClickable(true);
  h->setSortIndicatorShown(true);
  h->setStretchLastSection(false);
  h->setResizeContentsPrecision(0);  // auto-fit measures the rows in view only
  h->setMinimumSectionSize(0);
  for (int c = 0; c < kTreeColumnCount; ++c) h->resizeSection(c, kWidths[c]);
  WidenSectionsToTitles(*h);
  for (int pos = 0; pos < kTreeColumnCount; ++pos)
    for (int c = 0; c < kTreeColumnCount; ++c)
      if (kPositions[c] == pos) h->moveSection(h->visualIndex(c), pos);
  h->setSortIndicator(FModel->SortColumn(), FModel->SortDirection());

  connect(h, &QHeaderView::sectionClicked, this, [this](int c) { vstHeaderClick(c); });
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
    // A hidden view only stores the expansion; the children are wanted now all the same.
    TTreeNode* n = FModel->Node(i);
    FModel->SetExpanded(n, true);
    if (FExpandingAll) return;  // made and sorted beforehand
    FModel->fetchMore(i);
    FModel->EnsureSorted(n);
  });
  connect(this, &QTreeView::collapsed, this,
          [this](const QModelIndex& i) { FModel->SetExpanded(FModel->Node(i), false); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FetchRowsInView(); });
  connect(FSelection, &TNodeSelectionModel::NodeSelectionChanged, this, [this] { vstChange(); });
  connect(FSelection, &QItemSelectionModel::currentChanged, this, [this] {
    UpdateTreeSelectionSummary();
    if (!FGuard && FocusedNode() != FLastChildNode) SetLastChildNode(nullptr);
  });
  connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    SetLastChildNode(nullptr);
    FHot = nullptr;
    DeletedNodesList.clear();
  });
  // The nodes went with their selection bits: the summary must not go on counting them.
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] { UpdateTreeSelectionSummary(); });
}

TTreeNode* TFolderTreeView::FocusedNode() const { return FModel->Node(currentIndex()); }

void TFolderTreeView::SetRowHeight(int height) {
  FDelegate->RowHeight = height;
  // Uniform heights: the first row's hint is taken for every row once the layout reruns.
  scheduleDelayedItemsLayout();
}

void TFolderTreeView::vstHeaderClick(int column) {
  if (column < 0 || column >= kTreeColumnCount) return;
  Qt::SortOrder order;
  // With the model's initial order, allocated size descending, a click on that column gives
  // ascending; a click on the name then starts ascending, and a second one there gives descending.
  if (column == FModel->SortColumn())
    order = FModel->SortDirection() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  else
    order = (column == colFolder || column == colAttributes) ? Qt::AscendingOrder : Qt::DescendingOrder;
  SortTree(column, order);
}

void TFolderTreeView::SortTree(int column, Qt::SortOrder order) {
  FModel->sort(column, order);
  header()->setSortIndicator(column, order);
  viewport()->update();
}

// --- selection ---

void TFolderTreeView::SetLastChildNode(TTreeNode* node) {
  const bool was = FLastChildNode != nullptr;
  FLastChildNode = node;
  // Only a change between none and some is reported; replacing one remembered child with another
  // emits nothing.
  if (was != (node != nullptr)) emit ReselectChildEnabledChanged(node != nullptr);
}

void TFolderTreeView::vstChange() {
  // Qt's own selection ranges never change, so the view does not learn by itself which rows to
  // repaint.
  viewport()->update();
  UpdateTreeSelectionSummary();
  if (!FGuard && FocusedNode() != FLastChildNode) SetLastChildNode(nullptr);
}

std::vector<TTreeNode*> TFolderTreeView::SummaryNodes() const {
  std::vector<TTreeNode*> selected = FModel->SelectedNodes();
  std::vector<TTreeNode*> out;
  for (TTreeNode* n : selected) {
    if (n->Data.MFTRec->Deleted) continue;
    bool under = false;
    // A selected ancestor already includes this node in its totals, so counting both would double
    // it: with a folder and a file inside it selected, only the folder is listed. A deleted
    // ancestor is not listed itself and therefore does not hide the node.
    for (const TTreeNode* a = n->Parent; a && !under; a = a->Parent)
      under = a->Selected && !a->Data.MFTRec->Deleted;
    if (!under) out.push_back(n);
  }
  return out;
}

QString TFolderTreeView::UpdateTreeSelectionSummary() {
  // The focused node counts as selected, except while the program itself moves the selection
  // away from it (Select Parent keeps the focus on the child).
  if (TTreeNode* f = FocusedNode(); f && !f->Selected && !FGuard) FModel->SetSelected(f, true);
  int64_t count = 0;
  uint64_t size = 0, alloc = 0;
  const std::vector<TTreeNode*> nodes = SummaryNodes();
  for (const TTreeNode* n : nodes) {
    const engine::TMFT_RECORD& r = *n->Data.MFTRec;
    // A folder counts as the files below it and a file as one, so a folder with 10 files and a
    // loose file give 11.
    count += r.IsFolder() ? r.SubFoldersNumFiles() : 1;
    size += r.SubFoldersTotSize;
    alloc += r.SubFoldersTotSizeAlloc;
  }
  QString text;
  if (!nodes.empty()) {
    const TTreeDisplay& d = FModel->Display;
    auto tr = [&d](const char* s) { return d.Translate ? d.Translate(s) : QString::fromUtf8(s); };
    auto fs = [&d](uint64_t v) { return d.FormatSize ? d.FormatSize(v) : QString::number(v); };
    // One arg call with all the values fills the places in a single pass, so a "%" sequence inside
    // a translated or formatted text is not taken for a place marker.
    text = QStringLiteral("%1: %2  %3: %4  %5: %6")
               .arg(tr("Selected Files"), FModel->Locale.toString(qlonglong(count)), tr("Total Size"),
                    fs(size), tr("Allocated"), fs(alloc));
  }
  emit SelectionSummaryChanged(text);
  return text;
}

void TFolderTreeView::actSelectParentExecute() {
  TTreeNode* focused = FocusedNode();
  if (!focused || !focused->Parent) return;
  SetLastChildNode(focused);
  // The current index stays on the child throughout. Without the guard, the signal from ClearNodes
  // would make the summary select that child again. For a top-level node the selection just ends
  // up empty.
  FGuard = true;
  FSelection->ClearNodes();
  TTreeNode* parent = focused->Parent;
  if (parent != FModel->InvisibleRoot()) {
    // A file-group node is no real folder, so its own parent is the one to select.
    if (parent->Data.IsFileNode) parent = parent->Parent;
    FSelection->SelectNode(parent);
    scrollTo(FModel->IndexOf(parent), QAbstractItemView::EnsureVisible);
  }
  FGuard = false;
  viewport()->update();
}

void TFolderTreeView::actReselectChildExecute() {
  if (!FLastChildNode) return;
  // Without the guard, the signal from ClearNodes could reset FLastChildNode when the focus is
  // elsewhere, before SelectNode has used it.
  FGuard = true;
  FSelection->ClearNodes();
  FSelection->SelectNode(FLastChildNode);
  SetLastChildNode(nullptr);
  FGuard = false;
  viewport()->update();
}

void TFolderTreeView::actResetTreeExpansionExecute() {
  // No guard here: the summary update this sets off selects the focused node again, so a focused
  // node stays selected.
  FSelection->ClearNodes();
  collapseAll();
  std::vector<TTreeNode*> stack{FModel->InvisibleRoot()};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    for (TTreeNode* k : n->Kids) {
      // The flag is read before it is cleared, because it decides whether the level below is
      // visited.
      if (k->Expanded) stack.push_back(k);
      k->Expanded = false;
    }
  }
  if (FModel->TopLevelCount() == 1) expand(FModel->index(0, 0));
}

void TFolderTreeView::FetchRowsInView() {
  // A long level whose made rows end less than a page below a row in view gets its next rows.
  const size_t page = size_t(std::max(1, viewport()->height() / std::max(1, FDelegate->RowHeight))) + 16;
  std::vector<TTreeNode*> wanted;
  QModelIndex i = indexAt(QPoint(1, 1));
  for (int seen = 0; i.isValid() && size_t(seen) < page; ++seen, i = indexBelow(i))
    for (TTreeNode* c = FModel->Node(i); c && c->Parent; c = c->Parent)
      if (c->Parent->MoreKids && c->Row + page >= c->Parent->Kids.size() &&
          std::find(wanted.begin(), wanted.end(), c->Parent) == wanted.end())
        wanted.push_back(c->Parent);
  for (TTreeNode* n : wanted) FModel->FetchMoreRows(n);
}

void TFolderTreeView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  FetchRowsInView();
}

void TFolderTreeView::ExpandAll() {
  // Made and sorted first, in one layout change, then opened in one pass of the view: one
  // expansion at a time would sort and lay out again per folder.
  FModel->MakeSubtree(nullptr);
  FExpandingAll = true;
  expandAll();
  FExpandingAll = false;
}

void TFolderTreeView::MarkDeletedSubtree(TTreeNode* node) {
  FModel->MarkDeletedSubtree(node, DeletedNodesList);
  viewport()->update();
}

// --- input and painting ---

void TFolderTreeView::keyPressEvent(QKeyEvent* event) {
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  // "*" would expand the whole sub-tree; the window gives the numeric pad's "*" to Reselect
  // Child.
  if (event->key() == Qt::Key_Asterisk) {
    event->accept();
    return;
  }
  // Ctrl with the numeric pad's plus or minus zooms the treemap; the tree leaves it alone.
  if (keypad && (event->modifiers() & Qt::ControlModifier) &&
      (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

// Type-ahead would walk every expanded row per key press.
void TFolderTreeView::keyboardSearch(const QString&) {}

void TFolderTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  // Qt would look up its own, empty ranges, so the branch area of a selected row is filled here,
  // before the base class draws the lines over it. The Active colour is used whether or not the
  // view has the focus.
  if (FModel->IsSelected(index))
    painter->fillRect(rect, palette().color(QPalette::Active, QPalette::Highlight));
  QTreeView::drawBranches(painter, rect, index);
}

// Qt starts a drag only from its own selection ranges, which this view leaves empty (the bits
// are the model's), so the tree starts drags itself: from a press on a selected row, once the
// pointer has moved the drag distance.
void TFolderTreeView::mousePressEvent(QMouseEvent* event) {
  FDragFrom.reset();
  FDragEnded = false;
  QTreeView::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  // visualRect leaves out the indentation, so a press on an expand button starts no drag.
  if (event->button() == Qt::LeftButton && dragEnabled() && FModel->IsSelected(index) &&
      visualRect(index).contains(at))
    FDragFrom = at;
}

void TFolderTreeView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const TTreeNode* hot = FModel->Node(indexAt(at));
  if (hot != FHot) {
    FHot = hot;
    emit HotPathChanged(hot ? QString::fromStdU16String(engine::GetRecordPath(*hot->Data.MFTRec))
                            : QString());
  }
  if (FDragFrom && (event->buttons() & Qt::LeftButton)) {
    if ((at - *FDragFrom).manhattanLength() >= QApplication::startDragDistance()) {
      FDragFrom.reset();
      FDragEnded = true;
      startDrag(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
      setState(NoState);
      stopAutoScroll();
    }
    return;  // no rubber band while a drag may start
  }
  if (FDragEnded && (event->buttons() & Qt::LeftButton)) return;  // the rest of that press
  FDragFrom.reset();
  QTreeView::mouseMoveEvent(event);
}

void TFolderTreeView::mouseReleaseEvent(QMouseEvent* event) {
  FDragFrom.reset();
  FDragEnded = false;
  QTreeView::mouseReleaseEvent(event);
}

// Qt asks its own (empty) ranges whether the pressed row is selected. As in any list, a plain
// press on a selected row keeps the selection, so all of it can be dragged, and the release
// without a drag selects that row alone.
QItemSelectionModel::SelectionFlags TFolderTreeView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
  if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
      selectionMode() == ExtendedSelection && FModel->IsSelected(index)) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (mouse->button() == Qt::LeftButton &&
        !(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
        (press || state() != DragSelectingState))
      return press ? QItemSelectionModel::NoUpdate
                   : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  }
  return QTreeView::selectionCommand(index, event);
}

void TFolderTreeView::paintEvent(QPaintEvent* event) {
  if (FModel->Display.Refresh) FModel->Display.Refresh(FModel->Display);
  QTreeView::paintEvent(event);
}

void TFolderTreeView::contextMenuEvent(QContextMenuEvent* event) {
  // The menu key asks for the current row (its point is the view's, not the rows').
  const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
  const QModelIndex at = keyboard ? currentIndex() : indexAt(event->pos());
  const QPoint global =
      keyboard && at.isValid() ? viewport()->mapToGlobal(visualRect(at).center()) : event->globalPos();
  TTreeNode* node = FModel->Node(at);
  event->accept();
  if (!node) {
    emit PopupRequested(global, false);
    return;
  }
  if (!node->Selected) FModel->ClearSelection();
  if (FModel->SelectedNodes().empty()) FSelection->SelectNode(node);
  viewport()->update();
  emit PopupRequested(global, true);
}

void TFolderTreeView::leaveEvent(QEvent* event) {
  // No further mouse move arrives once the pointer is outside, so the path is cleared here.
  if (FHot) {
    FHot = nullptr;
    emit HotPathChanged(QString());
  }
  QTreeView::leaveEvent(event);
}

}  // namespace quarnel::views
