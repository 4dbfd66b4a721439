/*
 * Draws the folder tree's cells by hand from the model's nodes; the inherited paint is not called,
 * so what a cell shows comes from here. paint lays down the backgrounds and the grid line, then
 * either hands the folder column to PaintFolderCell or draws the percent bar and the text itself.
 * sizeHint and PaintFolderCell share DefaultRowHeight, so the width asked for a name and the place
 * it is drawn at agree. Colours, hooks and scaling are read from the model's Display at each call.
 */
#include "views/TFolderTreeDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "app/ui/StyledDrawing.h"
#include "engine/records/TReadState.h"
#include "mainwindow/QtColor.h"
#include "views/TFolderTreeModel.h"

namespace quarnel::views {

using mainwindow::QColorToTColor;
using mainwindow::TColorToQColor;

namespace {

bool RightAligned(int column) {
  return column != colFolder && column != colModified && column != colAttributes;
}

// The last dot counts and stays in the result: "a.tar.gz" gives ".GZ", ".profile" gives
// ".PROFILE", and a name without a dot gives an empty string.
QString ExtensionOf(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return QString(reinterpret_cast<const QChar*>(name.data() + dot), qsizetype(name.size() - dot)).toUpper();
}

}  // namespace

TFolderTreeDelegate::TFolderTreeDelegate(TFolderTreeModel* model, QObject* parent)
    : QStyledItemDelegate(parent), FModel(model) {}

// A RowHeight of zero or less means unset; the height then follows the font, measured on a tall
// letter and one with a descender.
int TFolderTreeDelegate::DefaultRowHeight(const QStyleOptionViewItem& option) const {
  return RowHeight > 0 ? RowHeight : option.fontMetrics.boundingRect(QStringLiteral("Wj")).height() + 7;
}

QSize TFolderTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const TTreeNode* node = FModel->Node(index);
  const int h = DefaultRowHeight(option);
  if (!node) return {0, h};
  int w = option.fontMetrics.horizontalAdvance(FModel->CellText(*node, index.column())) + 2 * kTextMargin + 1;
  // Room for the icon: the same height plus 2 by which PaintFolderCell shifts the name. File nodes
  // have no icon and are not shifted. Change both places together.
  if (index.column() == colFolder && !node->Data.IsFileNode) w += h + 2;
  return {w, h};
}

void TFolderTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const TTreeNode* node = FModel->Node(index);
  if (!node) return;
  const TTreeDisplay& d = FModel->Display;
  const engine::TMFT_RECORD& r = *node->Data.MFTRec;
  const int column = index.column();
  const QRect cell = option.rect;
  const QPalette& pal = option.palette;
  QPainter& p = *painter;
  p.save();
  // Text and bars may be wider than the cell; the clip keeps them out of the neighbouring columns.
  p.setClipRect(cell);
  p.setFont(option.font);

  // Backgrounds: the selection from the node's bit, else alternate siblings.
  QColor rowText = pal.color(QPalette::Active, QPalette::WindowText);
  // The column tints of the window's look (the sorted column stands out), when it set them.
  if (option.widget) {
    // The tint goes first, so an opaque selection or alternate-row fill covers it.
    const QVariant tint =
        option.widget->property(column == FModel->SortColumn() ? "sortColumnColor" : "columnColor");
    if (tint.isValid()) p.fillRect(cell, tint.value<QColor>());
  }
  // The selection colour is the view's highlight, which the window's look sets.
  if (node->Selected) {
    p.fillRect(cell, pal.color(QPalette::Active, QPalette::Highlight));
  } else if (d.TreeAltRowColors > 0 && (node->Row & 1)) {
    p.fillRect(cell, TColorToQColor(d.DarkThemeActive ? 0x282828 : 0xF0F0F0));
  }

  // Vertical grid lines between the columns.
  p.setPen(TColorToQColor(d.DarkThemeActive ? 0x404040 : 0xE0E0E0));
  p.drawLine(cell.topRight(), cell.bottomRight());

  QRect textRect = cell;
  if (RightAligned(column))
    textRect.setRight(textRect.right() - kTextMargin);
  else
    textRect.adjust(kTextMargin, 0, -kTextMargin, 0);
  // Keeps the text off the last pixel column, where the grid line runs.
  textRect.adjust(0, 0, -1, -1);

  QFont font = option.font;
  if (r.Deleted) font.setStrikeOut(true);
  p.setFont(font);
  const QColor deletedColor(Qt::red);

  if (column == colFolder) {
    PaintFolderCell(p, option, *node, textRect, r.Deleted ? deletedColor : rowText);
    // The painter is shared with the cells drawn next, so this early exit must undo the save as
    // well.
    p.restore();
    return;
  }

  QColor textColor = r.Deleted ? deletedColor : rowText;
  if (column == colPercent) {
    const float percent = FModel->PercentOfParent(*node);
    const int level = node->Data.Depth + (node->Data.IsFileNode ? 1 : 0);
    // Each level moves the bar right by a twelfth of the cell, up to seven: in a cell 120 wide,
    // level 2 starts at 20 and level 9 at 70, so at least five twelfths remain for the bar.
    const int indent = (cell.width() / 12) * std::min(level, 7);
    QColor bar = TColorToQColor(DepthBarColor(level));
    if (d.DarkThemeActive) {
      bar = app::ColorToGrey(bar);
      if (d.ScaleColorLuminance) bar = TColorToQColor(d.ScaleColorLuminance(QColorToTColor(bar), 0.7));
    }
    // The percent is taken of the width left after the indent: 120 wide, indented by 20, at 50
    // percent gives a bar of 50.
    const int barWidth = int(std::trunc(double(cell.width() - indent) * double(percent) / 100.0));
    if (barWidth > 0) p.fillRect(QRect(cell.left() + indent, cell.top(), barWidth, cell.height() - 1), bar);
    p.setPen(TColorToQColor(d.DarkThemeActive ? 0x404040 : 0xE0E0E0));
    p.setBrush(Qt::NoBrush);
    // An outline reaches one pixel past the rectangle's width and height, hence the smaller
    // numbers: it ends on the cell's last column and on the bar's bottom row.
    p.drawRect(
        QRect(cell.left() + indent, cell.top(), cell.right() - cell.left() - indent, cell.height() - 2));
  } else if (column == colAllocated && r.DoNotCountFlag && !r.Deleted) {
    textColor = pal.color(QPalette::Disabled, QPalette::Text);
  }

  const QString text = FModel->CellText(*node, column);
  const bool right = RightAligned(column);
  p.setPen(textColor);
  p.drawText(textRect, int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine),
             text);
  // Measured with the font that may be struck out, as drawn. A number too wide loses its leading
  // digits and could pass for a smaller one; the red line shows that it is cut.
  if (right && QFontMetrics(font).horizontalAdvance(text) > textRect.width())
    p.fillRect(QRect(textRect.left(), textRect.top(), 2, textRect.height()), Qt::red);
  p.restore();
}

// Expects the painter as paint prepared it, with clip and font set, and rowText already red for a
// deleted record; paint restores the painter afterwards.
void TFolderTreeDelegate::PaintFolderCell(QPainter& p, const QStyleOptionViewItem& option,
                                          const TTreeNode& node, QRect textRect,
                                          const QColor& rowText) const {
  const TTreeDisplay& d = FModel->Display;
  const engine::TMFT_RECORD& r = *node.Data.MFTRec;
  const QPalette& pal = option.palette;
  const int rowHeight = DefaultRowHeight(option);
  const bool large = d.CurrentPPI > 96 || rowHeight > 23;
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  QIcon icon;
  QIcon::Mode mode = QIcon::Normal;
  QColor color = rowText;
  const bool root = !node.Data.IsFileNode && !r.ParentMFTRec;
  const uint8_t readState = node.Data.IsFileNode ? 0 : r.ReadState;
  if (node.Data.IsFileNode) {
    color = r.Deleted ? rowText : pal.color(QPalette::Active, QPalette::WindowText);
  } else if (root) {
    icon = style->standardIcon(QStyle::SP_DriveHDIcon);
  } else {
    if (r.IsFolder()) {
      icon = style->standardIcon(QStyle::SP_DirIcon);
      if (r.DOSAttrib & 2) mode = QIcon::Disabled;
    } else if (d.FileTypeIcon) {
      icon = d.FileTypeIcon(ExtensionOf(r.Name()));
    }
    // Later tests win: a record with both 0x800 and 2 takes the colour of 2, and a read reason
    // overrides both. Deleted records skip them all and stay red.
    if (!r.Deleted) {
      if (r.DOSAttrib & 0x800) {
        color = d.DarkThemeActive && d.LightenColor ? TColorToQColor(d.LightenColor(d.LightenColor(0x808000)))
                                                    : pal.color(QPalette::Active, QPalette::Highlight);
      }
      if (r.DOSAttrib & 2) {
        color = d.DarkThemeActive ? TColorToQColor(0xA0A0A0) : pal.color(QPalette::Disabled, QPalette::Text);
      }
      // A folder the scan could not read has its own colour (0x00BBGGRR).
      if (readState & engine::kReadReasonMask) color = TColorToQColor(d.DarkThemeActive ? 0x4080FF : 0x0050C0);
    }
  }
  if (!node.Data.IsFileNode) {
    if (!icon.isNull()) {
      const int side = large ? textRect.height() : 16;
      const QPixmap pm = icon.pixmap(QSize(side, side), mode);
      // A square as high as the text area; a 16 pixel icon in a taller row is centred in it by the
      // fallback below.
      const QRect iconCell(textRect.left(), textRect.top(), textRect.height(), textRect.height());
      if (d.DrawIconInRect) {
        d.DrawIconInRect(p, iconCell, pm);
      } else {
        // Size in logical units, since on a scaled display the pixmap holds more pixels than it
        // covers and would be centred wrongly.
        const QSize s = pm.deviceIndependentSize().toSize();
        p.drawPixmap(iconCell.left() + (iconCell.width() - s.width()) / 2,
                     iconCell.top() + (iconCell.height() - s.height()) / 2, pm);
      }
      // Not read, or something below not read: a warning sign over the icon's lower right.
      if (readState != engine::kReadWhole) {
        const int badge = std::max(8, iconCell.height() / 2);
        const QPixmap warn = style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(badge, badge));
        // QRect's right and bottom are the last pixels inside, so the +1 sets the badge flush in
        // the corner: right 18 with a badge of 9 covers 10 to 18.
        p.drawPixmap(QRect(iconCell.right() - badge + 1, iconCell.bottom() - badge + 1, badge, badge), warn);
      }
    }
    // Done even when no icon was found, so that names on the same level line up.
    textRect.setLeft(textRect.left() + rowHeight + 2);
  }
  p.setPen(color);
  p.drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
             FModel->CellText(node, colFolder));
}

}  // namespace quarnel::views
