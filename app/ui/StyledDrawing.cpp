/*
 * Two independent helpers: one turns a colour into grey using whole numbers, the other paints a
 * combo box row from the combo's own palette and font.
 */
#include "app/ui/StyledDrawing.h"

#include <QComboBox>
#include <QPainter>

namespace quarnel::app {

QColor ColorToGrey(const QColor& color) {
  const QColor rgb = color.toRgb();
  // In tenths, exactly: floating point would turn some halves into near-halves.
  const int tenths = 3 * rgb.red() + 6 * rgb.green() + rgb.blue();
  int g = tenths / 10;
  const int rest = tenths % 10;
  // Red 5 alone gives 15 tenths: g is 1, the rest 5, and odd g rises to 2. Blue 5 alone gives 5
  // tenths, and even g stays 0. White gives 2550, so g cannot pass 255.
  if (rest > 5 || (rest == 5 && g % 2 == 1)) ++g;
  return QColor(g, g, g, rgb.alpha());
}

void DrawStyledComboItem(QPainter& painter, const QComboBox& combo, int index, const QRect& rect,
                         QStyle::State state) {
  const QPalette::ColorGroup group = combo.isEnabled() ? QPalette::Active : QPalette::Disabled;
  QColor brush = combo.palette().color(group, QPalette::Base);
  const QColor text = combo.palette().color(group, QPalette::Text);
  if (state & QStyle::State_Selected) brush = combo.palette().color(group, QPalette::Highlight);
  // Saved and restored so that this row's pen and font do not carry over into the caller's later
  // painting.
  painter.save();
  painter.fillRect(rect, brush);
  painter.setPen(text);
  painter.setFont(combo.font());
  painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   combo.itemText(index));
  painter.restore();
}

}  // namespace quarnel::app
