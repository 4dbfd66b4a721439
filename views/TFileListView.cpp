#include "views/HeaderWidths.h"
#include "views/TFileListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace quarnel::views {

namespace {

// Widths at 96 dpi, by column index.
constexpr int kWidths[engine::kFileColumnCount] = {200, 110, 80, 130, 70, 80, 400, 70, 80};

QColor FromBgr(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

// Paints the percent bar under the percent text, the shading of odd rows and the search
// matches in names and paths.
class TFileListDelegate : public QStyledItemDelegate {
public:
  TFileListDelegate(TFileListModel* model, QObject* parent) : QStyledItemDelegate(parent), FModel(model) {}
  // 0 keeps the height the base delegate computes.
  int RowHeight = 0;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (RowHeight > 0) s.setHeight(RowHeight);
    return s;
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TTreeDisplay& d = FModel->Display;
    const bool selected = option.state & QStyle::State_Selected;
    if (d.TreeAltRowColors > 0 && (index.row() & 1) && !selected)
      p->fillRect(option.rect, d.DarkThemeActive ? QColor(0x28, 0x28, 0x28) : QColor(0xF0, 0xF0, 0xF0));
    const engine::TMFT_RECORD* r = FModel->Row(index);
    if (r && index.column() == engine::fcPercent) {
      // The folder tree's first depth colour, less 0x3030.
      uint32_t bar = 0xFFD4CD - 0x3030;
      if (d.DarkThemeActive && d.ScaleColorLuminance) bar = d.ScaleColorLuminance(0x808080, 0.7);
      const double pct = std::clamp(FModel->Percent(*r), 0.0, 100.0);
      QRect fill = option.rect;
      fill.setWidth(int(option.rect.width() * pct / 100.0));
      p->fillRect(fill, FromBgr(bar));
      p->setPen(d.DarkThemeActive ? QColor(0x40, 0x40, 0x40) : QColor(0xE0, 0xE0, 0xE0));
      p->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    if (r && (index.column() == engine::fcName || index.column() == engine::fcPath) &&
        FModel->HighlightRanges) {
      QStyleOptionViewItem opt = option;
      initStyleOption(&opt, index);
      const TTextRanges ranges = FModel->HighlightRanges(*r, index.column(), opt.text);
      if (!ranges.empty()) {
        PaintHighlighted(p, opt, ranges);
        return;
      }
    }
    QStyledItemDelegate::paint(p, option, index);
    PaintCutMark(p, option, index);
  }

protected:
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    // A name without an icon keeps the icon's place, so that the names line up.
    if (index.column() == engine::fcName) o->features |= QStyleOptionViewItem::HasDecoration;
    // Numbers are never shortened to "...": cut at the left, they get a mark instead.
    if (o->displayAlignment & Qt::AlignRight) o->textElideMode = Qt::ElideNone;
  }

private:
  // The cell as the style draws it, with its text drawn in runs over it: the matches in
  // bold and the highlight colour.
  void PaintHighlighted(QPainter* p, QStyleOptionViewItem& opt, const TTextRanges& ranges) const {
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    textRect.adjust(margin, 0, -margin, 0);
    QString text = opt.text;
    TTextRanges shown = ranges;
    if (opt.textElideMode == Qt::ElideRight && opt.fontMetrics.horizontalAdvance(text) > textRect.width()) {
      // The matches past the ellipsis go with the text they were in.
      text = opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
      const int kept = std::max<int>(0, int(text.size()) - 1);
      for (TTextRange& range : shown) range.Length = std::clamp(kept - range.Start, 0, range.Length);
    }
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    const QColor color = opt.palette.color(
        group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    DrawTextRuns(*p, textRect,
                 HighlightRuns(text, shown, opt.font, color, HighlightColor(FModel->Display.DarkThemeActive)),
                 Qt::AlignVCenter | Qt::TextSingleLine);
  }

  // A right-aligned text wider than its cell: a red line down the cell's left edge.
  void PaintCutMark(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!(opt.displayAlignment & Qt::AlignRight) || opt.text.isEmpty()) return;
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    if (opt.fontMetrics.horizontalAdvance(opt.text) > text.width() - 2 * margin)
      p->fillRect(QRect(option.rect.left(), option.rect.top(), 2, option.rect.height()), Qt::red);
  }

  TFileListModel* FModel;
};

TFileListView::TFileListView(QWidget* parent) : QTreeView(parent) {
  FModel = new TFileListModel(this);
  setModel(FModel);
  FDelegate = new TFileListDelegate(FModel, this);
  setItemDelegate(FDelegate);

  setUniformRowHeights(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setSortingEnabled(false);  // the window's own rule
  setMouseTracking(true);

  QHeaderView* h = header();
  h->setSectionsMovable(true);
  h->setSectionsClickable(true);
  h->setSortIndicatorShown(true);
  h->setStretchLastSection(false);
  h->setMinimumSectionSize(0);
  for (int c = 0; c < engine::kFileColumnCount; ++c) h->resizeSection(c, kWidths[c]);
  WidenSectionsToTitles(*h);
  ShowSortIndicator();
  connect(h, &QHeaderView::sectionClicked, this, [this](int c) {
    // The glyph is the window's to move; Qt's own click moved it already.
    ShowSortIndicator();
    emit HeaderClicked(c);
  });
}

void TFileListView::SetRowHeight(int height) {
  FDelegate->RowHeight = height;
  scheduleDelayedItemsLayout();
}

void TFileListView::ShowSortIndicator() {
  header()->setSortIndicator(FModel->SortColumn(), FModel->SortDirection());
}

std::vector<engine::PMFT_RECORD> TFileListView::SelectedRecords() const {
  // Top to bottom: a member row under its row, after it.
  std::vector<std::pair<std::pair<int, int>, engine::PMFT_RECORD>> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) {
    const QModelIndex parent = i.parent();
    if (engine::PMFT_RECORD rec = FModel->Row(i))
      rows.push_back({parent.isValid() ? std::pair{parent.row(), i.row() + 1} : std::pair{i.row(), 0}, rec});
  }
  std::sort(rows.begin(), rows.end());
  std::vector<engine::PMFT_RECORD> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.second);
  return out;
}

void TFileListView::keyPressEvent(QKeyEvent* event) {
  // Ctrl with the numeric pad's plus or minus would expand or collapse every row.
  if ((event->modifiers() & Qt::KeypadModifier) && (event->modifiers() & Qt::ControlModifier) &&
      (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
    event->accept();
    return;
  }
  const QString text = event->text();
  const bool control = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Enter, Escape and Backspace have codes below the space, and the space is not above itself, so
  // these go on to the tree. Shift is not in the mask above, so capitals count as typed text.
  if (TypingToSearch && !control && !text.isEmpty() && text > QStringLiteral(" ")) {
    event->accept();
    emit TypedText(text);
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TFileListView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // The menu key asks for the current row (its point is the view's, not the rows').
  const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
  const QModelIndex i = keyboard ? currentIndex() : indexAt(event->pos());
  const QPoint global =
      keyboard && i.isValid() ? viewport()->mapToGlobal(visualRect(i).center()) : event->globalPos();
  const bool onRow = FModel->Row(i);
  if (onRow) {
    QItemSelectionModel* s = selectionModel();
    if (!s->isRowSelected(i.row(), i.parent())) s->clearSelection();
    if (!s->hasSelection())
      s->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  emit PopupRequested(global, onRow);
}

void TFileListView::mouseMoveEvent(QMouseEvent* event) {
  QTreeView::mouseMoveEvent(event);
  const QModelIndex i = indexAt(event->position().toPoint());
  // By record: a member row's number is that of a row at the top as well.
  const engine::TMFT_RECORD* r = FModel->Row(i);
  if (r == FHotRecord) return;
  FHotRecord = r;
  emit HotPathChanged(r ? TFileListModel::FullPath(*r) : QString());
}

void TFileListView::leaveEvent(QEvent* event) {
  QTreeView::leaveEvent(event);
  if (FHotRecord) {
    FHotRecord = nullptr;
    emit HotPathChanged(QString());
  }
}

void TFileListView::paintEvent(QPaintEvent* event) {
  // Refresh runs first because the delegate reads Display for the bar and the row shading during
  // the base paint.
  if (FModel->Display.Refresh) FModel->Display.Refresh(FModel->Display);
  QTreeView::paintEvent(event);
}

}  // namespace quarnel::views
