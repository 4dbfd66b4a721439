/*
 * Sets up a flat, single-selection tree view over TExtListModel and routes user input to it. A
 * header click picks a direction and goes through SortList, which sorts the model and then sets
 * the header's glyph from the model's state. Before the base class paints, the display settings
 * held in the model are refreshed, so a paint works with current values.
 */
#include "views/HeaderWidths.h"
#include "views/TExtListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include "views/TExtListDelegate.h"
#include "views/TFileAssociationDetails.h"

namespace quarnel::views {

namespace {

// Widths at 96 dpi and display positions, by column index.
constexpr int kWidths[kExtColumnCount] = {101, 74, 62, 59, 70, 25, 76};
// Read as column to place: the colour swatch (column 5) stands first, then extension, type,
// percent, size, allocated and file count. The values must stay a permutation of 0 to 6, or the
// constructor would find no column for some place.
constexpr int kPositions[kExtColumnCount] = {2, 4, 6, 3, 1, 0, 5};

}  // namespace

TExtListView::TExtListView(QWidget* parent) : QTreeView(parent) {
  FModel = new TExtListModel(this);
  setModel(FModel);
  FDelegate = new TExtListDelegate(FModel, this);
  setItemDelegate(FDelegate);

  setUniformRowHeights(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setSortingEnabled(false);  // our own header rule

  QHeaderView* h = header();
  h->setSectionsMovable(true);
  h->setSectionsClickable(true);
  h->setSortIndicatorShown(true);
  h->setStretchLastSection(false);
  h->setMinimumSectionSize(0);
  for (int c = 0; c < kExtColumnCount; ++c) h->resizeSection(c, kWidths[c]);
  WidenSectionsToTitles(*h);
  // Places are filled from the left. The section wanted at pos still stands at pos or further
  // right, so moving it leaves the filled places alone. visualIndex is asked anew because each
  // move shifts other sections.
  for (int pos = 0; pos < kExtColumnCount; ++pos)
    for (int c = 0; c < kExtColumnCount; ++c)
      if (kPositions[c] == pos) h->moveSection(h->visualIndex(c), pos);
  h->setSortIndicator(FModel->SortColumn(), FModel->SortDirection());
  connect(h, &QHeaderView::sectionClicked, this, [this](int c) { vstExtHeaderClick(c); });
}

void TExtListView::SetRowHeight(int height) {
  FDelegate->RowHeight = height;
  scheduleDelayedItemsLayout();
}

void TExtListView::vstExtHeaderClick(int column) {
  if (column < 0 || column >= kExtColumnCount || column == extColor) {
    // The swatch column has no order: the glyph stays where it was.
    header()->setSortIndicator(FModel->SortColumn(), FModel->SortDirection());
    return;
  }
  Qt::SortOrder order;
  if (column == FModel->SortColumn())
    order = FModel->SortDirection() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  else
    order = (column == extFileType || column == extExtension) ? Qt::AscendingOrder : Qt::DescendingOrder;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Takes the wait cursor away when the function is left, also by an exception. Declared before
  // the look-up and the sort, it outlasts both.
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  if (column == extFileType) {
    // The names are sorted by, so they are needed now, not after the timer.
    bool queued = false;
    // QueueExtension stands left of the || so that it runs for each row; the other way round, the
    // first success would skip the rest.
    for (const TExtNodeData& r : FModel->Rows()) queued = FModel->QueueExtension(r.Ext) || queued;
    if (queued && FModel->FileTypes()) FModel->FileTypes()->GetFileIconsAndDescriptions();
  }
  emit SortColumnChanged();
  SortList(column, order);
}

void TExtListView::SortList(int column, Qt::SortOrder order) {
  FModel->sort(column, order);
  // Read back from the model, not from the arguments: sort ignores a column out of range, and the
  // glyph must then keep showing the order in force.
  header()->setSortIndicator(FModel->SortColumn(), FModel->SortDirection());
  viewport()->update();
}

void TExtListView::SelectRow(int row) {
  if (row < 0 || row >= FModel->rowCount()) {
    selectionModel()->clearSelection();
    return;
  }
  const QModelIndex i = FModel->index(row, 0);
  selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(i);
}

int TExtListView::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TExtListView::keyPressEvent(QKeyEvent* event) {
  // Ctrl with the numeric pad's plus or minus belongs to the treemap's zoom.
  if ((event->modifiers() & Qt::KeypadModifier) && (event->modifiers() & Qt::ControlModifier) &&
      (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TExtListView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  const QModelIndex i = indexAt(event->pos());
  if (!FModel->Row(i)) {
    emit PopupRequested(-1, event->globalPos());
    return;
  }
  // Selected before the signal goes out, so a receiver that asks SelectedRow() gets the clicked
  // row.
  SelectRow(i.row());
  emit PopupRequested(i.row(), event->globalPos());
}

void TExtListView::paintEvent(QPaintEvent* event) {
  if (FModel->Display.Refresh) FModel->Display.Refresh(FModel->Display);
  QTreeView::paintEvent(event);
}

}  // namespace quarnel::views
