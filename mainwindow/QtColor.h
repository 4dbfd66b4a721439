#pragma once
// The one crossing between stored TColor values (0x00BBGGRR) and QColor.

#include <QColor>

#include "mainwindow/ColorMath.h"

namespace quarnel::mainwindow {

// The high byte (system-colour indices of the Windows form) is ignored.
inline QColor TColorToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }
inline TColor QColorToTColor(const QColor& c) {
  const QColor rgb = c.toRgb();
  return RGBToColor(uint8_t(rgb.red()), uint8_t(rgb.green()), uint8_t(rgb.blue()));
}

}  // namespace quarnel::mainwindow
