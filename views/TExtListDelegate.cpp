/*
 * Paints each cell of the extension list in layers: column tint, then selection or alternate-row
 * colour, then the column's own content. Rows, texts, percentages and display settings all come
 * from the model, so the delegate keeps no copy that could go stale. Painting the type or
 * extension column also queues the row's extension for look-up. sizeHint uses the same texts and
 * margins as paint, so a column sized by it fits what is drawn.
 */
#include "views/TExtListDelegate.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/ui/StyledDrawing.h"
#include "engine/treemap/Cushion.h"
#include "mainwindow/QtColor.h"
#include "views/TExtListModel.h"
#include "views/TFileAssociationDetails.h"

namespace quarnel::views {

using mainwindow::QColorToTColor;
using mainwindow::TColorToQColor;

namespace {

// Has to agree with the model's function of the same name, which aligns the headers; otherwise
// titles and cells would sit on different sides.
bool RightAligned(int column) {
  return column != extFileType && column != extExtension && column != extColor;
}

}  // namespace

TExtListDelegate::TExtListDelegate(TExtListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), FModel(model) {}

int TExtListDelegate::DefaultRowHeight(const QStyleOptionViewItem& option) const {
  return RowHeight > 0 ? RowHeight : option.fontMetrics.boundingRect(QStringLiteral("Wj")).height() + 7;
}

QSize TExtListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const TExtNodeData* row = FModel->Row(index);
  const int h = DefaultRowHeight(option);
  if (!row) return {0, h};
  // The extra 9 pixels (two margins of 4, plus 1) are what paint takes off a left-aligned cell, so
  // a 50 pixel text asks for 59.
  int w = option.fontMetrics.horizontalAdvance(FModel->CellText(*row, index.column())) + 2 * kTextMargin + 1;
  if (index.column() == extExtension) w += h + 2;
  return {w, h};
}

void TExtListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const TExtNodeData* rowData = FModel->Row(index);
  if (!rowData) return;
  const TExtNodeData& row = *rowData;
  const TExtListDisplay& d = FModel->Display;
  const int column = index.column();
  const QRect cell = option.rect;
  const QPalette& pal = option.palette;
  const bool selected = option.state & QStyle::State_Selected;
  QPainter& p = *painter;
  p.save();
  p.setClipRect(cell);
  QFont font = option.font;
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  p.setFont(font);

  // The tint is a dynamic property of the widget; if it is not set the QVariant is invalid and
  // nothing is filled. It goes first so that the selection colour can cover it.
  if (option.widget) {
    const QVariant tint =
        option.widget->property(column == FModel->SortColumn() ? "sortColumnColor" : "columnColor");
    if (tint.isValid()) p.fillRect(cell, tint.value<QColor>());
  }
  if (selected) {
    p.fillRect(cell, pal.color(QPalette::Active, QPalette::Highlight));
  } else if (d.TreeAltRowColors > 0 && (index.row() & 1)) {
    p.fillRect(cell, TColorToQColor(d.DarkThemeActive ? 0x282828 : 0xF0F0F0));
  }

  QRect textRect = cell;
  // Right-aligned cells give up only the right margin, so long numbers can use the space at the
  // left: a 100 pixel cell leaves 95 for a number and 91 for left-aligned text, after the extra
  // pixel taken below.
  if (RightAligned(column))
    textRect.setRight(textRect.right() - kTextMargin);
  else
    textRect.adjust(kTextMargin, 0, -kTextMargin, 0);
  textRect.adjust(0, 0, -1, -1);
  p.setPen(pal.color(QPalette::Active, QPalette::WindowText));
  const int flags = int(Qt::AlignVCenter | Qt::TextSingleLine);

  switch (column) {
    case extFileType: {
      FModel->QueueExtension(row.Ext);
      p.drawText(textRect, flags | Qt::AlignLeft, FModel->TypeText(row));
      break;
    }
    case extExtension: {
      FModel->QueueExtension(row.Ext);
      const int rowHeight = d.TreeRowHeight > 0 ? d.TreeRowHeight : DefaultRowHeight(option);
      const TFileAssociationDetails* fass = FModel->FileTypes();
      // Large icons are scaled to a square that follows the row, so a 24 pixel cell gives a side
      // of 22. Small ones keep their own size in device-independent pixels.
      const bool large = d.CurrentPPI > 96 || rowHeight > 23;
      const QPixmap icon = fass ? fass->Image(row.Ext, large) : QPixmap();
      if (!icon.isNull()) {
        QRect iconRect;
        if (large) {
          const int side = textRect.height() - 1;
          iconRect = QRect(textRect.left(), textRect.top() + 1, side, side);
        } else {
          iconRect =
              QRect(QPoint(textRect.left(), textRect.top() + 1), icon.deviceIndependentSize().toSize());
        }
        if (d.DrawIconInRect)
          d.DrawIconInRect(p, iconRect, icon);
        else
          p.drawPixmap(iconRect, icon);
      }
      QRect extRect = textRect;
      // The indent applies even without an icon, so extensions stay in line while icons are still
      // being looked up.
      extRect.setLeft(textRect.left() + rowHeight + 2);
      p.drawText(extRect, flags | Qt::AlignLeft, row.Ext);
      break;
    }
    case extColor: {
      // The treemap's look for this extension: a cushion with one ridge over the swatch.
      const int w = textRect.width() + 6, h = textRect.height();
      // The swatch starts 6 pixels left of the text area, 2 beyond the cell's edge, where the clip
      // cuts it. A very narrow column makes the width zero or negative, and then nothing is drawn.
      if (w > 0 && h > 0) {
        QImage swatch(w, h, QImage::Format_BGR888);
        swatch.fill(Qt::black);
        engine::TCushionSurface s;
        const engine::TctRectangle r{0, float(w), 0, float(h)};
        engine::RidgeStep(s, engine::kRidgeHeight * engine::kRidgeDecay, r);
        // The stride must be passed on because QImage pads each line to 4 bytes: 10 pixels take 30
        // bytes but occupy 32.
        const engine::TBgrImage image{swatch.bits(), w, h, swatch.bytesPerLine()};
        engine::DrawCushion(image, r, s, d.FileColor ? d.FileColor(row.Ext) : 0x484848, d.Light);
        p.drawImage(QPoint(textRect.left() - 6, textRect.top()), swatch);
      }
      break;
    }
    default: {
      if (column == extPercent) {
        const float percent = FModel->Percent(row);
        QColor bar = TColorToQColor(kBarColor);
        if (d.DarkThemeActive) {
          bar = app::ColorToGrey(bar);
          if (d.ScaleColorLuminance) bar = TColorToQColor(d.ScaleColorLuminance(QColorToTColor(bar), 0.7));
        }
        // Truncated, so 12.7 % of a 200 pixel cell gives 25 pixels, and 0.4 % gives 0 and no bar.
        const int barWidth = int(std::trunc(double(cell.width()) * double(percent) / 100.0));
        if (barWidth > 0) p.fillRect(QRect(cell.left(), cell.top(), barWidth, cell.height() - 1), bar);
        // The frame is drawn over the bar and changes the pen, which is why the text colour is set
        // again afterwards.
        p.setPen(TColorToQColor(d.DarkThemeActive ? 0x404040 : 0xE0E0E0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(cell.left(), cell.top(), cell.width() - 1, cell.height() - 2));
        p.setPen(pal.color(QPalette::Active, QPalette::WindowText));
      }
      const QString text = FModel->CellText(row, column);
      const bool right = RightAligned(column);
      p.drawText(textRect, flags | (right ? Qt::AlignRight : Qt::AlignLeft), text);
      // A red strip at the left edge warns that the number is wider than its cell, as a number
      // with its front cut off could be read as a smaller one.
      if (right && QFontMetrics(font).horizontalAdvance(text) > textRect.width())
        p.fillRect(QRect(textRect.left(), textRect.top(), 2, textRect.height()), Qt::red);
      break;
    }
  }
  p.restore();
}

}  // namespace quarnel::views
