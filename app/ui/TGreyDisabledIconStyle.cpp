/*
 * Draws disabled icons as a grey copy made pixel by pixel and leaves other icon modes to the
 * underlying style.
 */
#include "app/ui/TGreyDisabledIconStyle.h"

#include <QImage>
#include <QPixmap>

namespace quarnel::app {

QImage TGreyDisabledIconStyle::GreyImage(const QImage& image) {
  // This format holds one QRgb per pixel with colours not multiplied by alpha, so the line can be
  // cast and averaged directly.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      // Whole-number division rounds down: 10, 20, 25 add up to 55 and give 18.
      const int g = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
      line[x] = qRgba(g, g, g, qAlpha(p));
    }
  }
  return out;
}

QPixmap TGreyDisabledIconStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                                    const QStyleOption* option) const {
  if (mode != QIcon::Disabled) return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
  QPixmap grey = QPixmap::fromImage(GreyImage(pixmap.toImage()));
  // Keeps the logical size: 64 pixels at ratio 2 still draw 32 wide.
  grey.setDevicePixelRatio(pixmap.devicePixelRatio());
  return grey;
}

}  // namespace quarnel::app
