#pragma once
// The window's own pictures, drawn in code so that every density gets a sharp copy.

#include <QPixmap>

namespace quarnel::mainwindow {

// size in device-independent pixels; devicePixelRatio 2 gives the large variant.
QPixmap QuarnelLogo(int size, qreal devicePixelRatio);
QPixmap SearchPicture(int size, qreal devicePixelRatio);
QPixmap FilterPicture(int size, qreal devicePixelRatio);

}  // namespace quarnel::mainwindow
