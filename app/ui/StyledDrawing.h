#pragma once
// Small drawing routines the views share. GUI thread.

#include <QColor>
#include <QRect>
#include <QStyle>

class QComboBox;
class QPainter;

namespace quarnel::app {

// g = 0.3 red + 0.6 green + 0.1 blue rounded to the nearest (halves to the even), as grey.
// Alpha is kept.
QColor ColorToGrey(const QColor& color);

// One item of an owner-drawn combo box in the active palette: the base colour (disabled when
// the combo is), the highlight colour for a selected item, the text at left + 2, top.
void DrawStyledComboItem(QPainter& painter, const QComboBox& combo, int index, const QRect& rect,
                         QStyle::State state);

}  // namespace quarnel::app
