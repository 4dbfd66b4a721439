#pragma once
// Paints every cell of the folder tree from its node at paint time: icons and names, the
// percent bar by depth, sizes, counts, dates and attributes, the selection from the node's
// bit, deleted records struck out in red. Nothing is cached per node. GUI thread only.

#include <QStyledItemDelegate>
#include <cstdint>

namespace quarnel::views {

class TFolderTreeModel;
struct TTreeNode;

// The percent-bar colours by depth, 0x00BBGGRR, before the 0x3030 that the bars take off.
inline constexpr uint32_t kDepthColors[6] = {0xFFD4CD, 0xFFC9BB, 0xFFBEA9, 0xFFB497, 0xFFAA85, 0xFFA073};
inline constexpr uint32_t DepthBarColor(int depth) { return kDepthColors[((depth % 6) + 6) % 6] - 0x3030; }

class TFolderTreeDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  TFolderTreeDelegate(TFolderTreeModel* model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The views' row height (the text height of "Wj" plus 7 in the views' font); 0: from
  // the font.
  int RowHeight = 0;
  static constexpr int kTextMargin = 4;

private:
  void PaintFolderCell(QPainter& p, const QStyleOptionViewItem& option, const TTreeNode& node, QRect textRect,
                       const QColor& rowText) const;
  int DefaultRowHeight(const QStyleOptionViewItem& option) const;

  TFolderTreeModel* FModel;
};

}  // namespace quarnel::views
