#pragma once
// The light and dark looks of the window: which style each uses, their palettes, and the
// colours derived from them (selection, sorted column). Style colours for custom drawing come
// from StyleColors(), the palette of the active look. GUI thread only.

#include <QColor>
#include <QPalette>
#include <QString>

#include "mainwindow/ColorMath.h"

namespace quarnel::mainwindow {

// True while the dark look is in use (set by SetupQuarnelTheme).
extern bool DarkThemeActive;

// "uitheme": 0 follow the desktop, 1 light, 2 dark; anything else is 0.
int NormalizeUITheme(int uitheme);
// The dark look is used for 2, or for 0 when the desktop prefers dark; never for the system
// (root) account.
bool ResolveDarkTheme(int uitheme, bool desktopPrefersDark, bool systemAccount);

// "Windows11 Modern Light", "Windows", "Windows11 Modern Dark Tweak", "Charcoal Expressive".
QString StyleNameFor(bool dark, bool classic);
// The Qt style and palette behind a style name; false for an unknown name.
bool StyleBehind(const QString& styleName, QString* qtStyle, QPalette* palette);
// Switches the application to the named style; on failure the previous style stays.
bool ApplyStyle(const QString& styleName);
// Name of the style last applied (empty before the first).
QString ActiveStyleName();

struct TStyleColors {
  QColor Window;     // view and list background
  QColor Text;       // caption text
  QColor Highlight;  // selection in the style
};
TStyleColors StyleColors();

// The contrast of two colours as the accessibility guidelines count it (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);
// Warning text (the raw-access notice): a red that reads at 4.5:1 or more on the palette's
// window colour.
QColor WarningTextColor(const QPalette& palette);

// Selected rows of the views: $C8C8C8 in the light look, the style's highlight darkened to 0.8
// in the dark look.
TColor SelectionColor(bool dark, TColor styleHighlight);
// Background of a view column: the sorted one 16 per channel darker (light) or brighter (dark)
// than the window colour, clamped per channel.
TColor ColumnColor(bool dark, TColor window, bool sorted);

}  // namespace quarnel::mainwindow
