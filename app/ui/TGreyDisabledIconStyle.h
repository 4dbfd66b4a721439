#pragma once
// Disabled icons drawn in grey, every pixel's channels set to (red + green + blue) / 3 with
// its alpha kept, in whatever style the program uses. Installed over the chosen style.

#include <QProxyStyle>

namespace quarnel::app {

class TGreyDisabledIconStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                              const QStyleOption* option) const override;

  static QImage GreyImage(const QImage& image);
};

}  // namespace quarnel::app
