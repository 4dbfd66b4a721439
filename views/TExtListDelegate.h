#pragma once
// Paints the file-type list's cells from its rows: type name, icon and extension, sizes and
// count, the percentage bar and the treemap colour as a small cushion. Cells that need a type
// name or icon not known yet queue their extension (the look-up runs later and repaints).
// GUI thread only.

#include <QStyledItemDelegate>

namespace quarnel::views {

class TExtListModel;

class TExtListDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  TExtListDelegate(TExtListModel* model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  int RowHeight = 0;  // 0: from the font
  static constexpr int kTextMargin = 4;
  // The percentage bar's colour, 0x00BBGGRR (the first depth colour less 0x3030).
  static constexpr uint32_t kBarColor = 0xFFA49D;

private:
  int DefaultRowHeight(const QStyleOptionViewItem& option) const;
  TExtListModel* FModel;
};

}  // namespace quarnel::views
