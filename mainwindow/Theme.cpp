/*
 * Chooses and applies the look of the application and derives colours that suit it. A theme
 * setting goes through ResolveDarkTheme to a dark or light choice, StyleNameFor turns that into a
 * style name, and ApplyStyle looks the name up with StyleBehind and installs the Qt style and
 * palette. StyleColors then reads from the installed palette, while the colour functions at the
 * end work only from their arguments.
 */
#include "mainwindow/Theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

#include "app/ui/TGreyDisabledIconStyle.h"
#include "mainwindow/QtColor.h"

namespace quarnel::mainwindow {

// ApplyStyle does not touch this flag; it changes only the Qt style, the palette and the stored
// name.
bool DarkThemeActive = false;

namespace {

// A function-local static is built on first use, so it does not depend on the order of static
// initialisation. It stays empty until an ApplyStyle succeeds.
QString& ActiveName() {
  static QString name;
  return name;
}

QPalette LightPalette() {
  QPalette p;
  const QColor window(0xF0, 0xF0, 0xF0), base(Qt::white), text(Qt::black);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
  p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x00, 0x66, 0xCC));
  // setColor without a group sets the role for every group, so the disabled shades must come after
  // the general ones or be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(0x9A, 0x9A, 0x9A));
  return p;
}

QPalette DarkPalette() {
  QPalette p;
  const QColor window(0x2B, 0x2B, 0x2B), base(0x20, 0x20, 0x20), text(0xE8, 0xE8, 0xE8);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x28, 0x28, 0x28));
  p.setColor(QPalette::ToolTipBase, QColor(0x3C, 0x3C, 0x3C));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(0xFF, 0x60, 0x60));
  p.setColor(QPalette::Highlight, QColor(0x3A, 0x6E, 0xA5));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x6C, 0xB4, 0xFF));
  // Bevel shades: the classic style etches disabled text with Light, which must stay dark here.
  p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4A));
  p.setColor(QPalette::Midlight, QColor(0x3C, 0x3C, 0x3C));
  p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
  p.setColor(QPalette::Dark, QColor(0x1C, 0x1C, 0x1C));
  p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
  // As in the light palette, the disabled shades must follow the general colours.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(0x70, 0x70, 0x70));
  return p;
}

}  // namespace

// Values outside 0 to 2 mean automatic: -1 and 3 both become 0.
int NormalizeUITheme(int uitheme) { return uitheme < 0 || uitheme > 2 ? 0 : uitheme; }

// The system account gets the light look even when dark (2) is set explicitly. Otherwise the
// desktop's preference counts only for 0.
bool ResolveDarkTheme(int uitheme, bool desktopPrefersDark, bool systemAccount) {
  if (systemAccount) return false;
  uitheme = NormalizeUITheme(uitheme);
  return uitheme == 2 || (uitheme == 0 && desktopPrefersDark);
}

// These names are the lookup keys in StyleBehind; a name changed in one place only makes
// ApplyStyle return false.
QString StyleNameFor(bool dark, bool classic) {
  if (dark)
    return classic ? QStringLiteral("Charcoal Expressive") : QStringLiteral("Windows11 Modern Dark Tweak");
  return classic ? QStringLiteral("Windows") : QStringLiteral("Windows11 Modern Light");
}

// Either output pointer may be null when the caller does not need it. For an unknown name both
// outputs are left untouched.
bool StyleBehind(const QString& styleName, QString* qtStyle, QPalette* palette) {
  struct Row {
    const char* name;
    const char* qt;
    bool dark;
  } const rows[] = {{"Windows11 Modern Light", "Fusion", false},
                    {"Windows11 Modern Dark Tweak", "Fusion", true},
                    {"Windows", "Windows", false},
                    {"Charcoal Expressive", "Windows", true}};
  for (const auto& r : rows) {
    if (styleName != QLatin1String(r.name)) continue;
    if (qtStyle) *qtStyle = QString::fromLatin1(r.qt);
    if (palette) *palette = r.dark ? DarkPalette() : LightPalette();
    return true;
  }
  return false;
}

bool ApplyStyle(const QString& styleName) {
  QString qtStyle;
  QPalette palette;
  if (!StyleBehind(styleName, &qtStyle, &palette)) return false;
  // Both checks come before the first change, so a failed call leaves the previous look and its
  // name in place.
  QStyle* style = QStyleFactory::create(qtStyle);
  if (!style) return false;
  // Disabled icons drawn grey in every look (the proxy owns the style).
  QApplication::setStyle(new app::TGreyDisabledIconStyle(style));
  // Switching the style can reset the application palette, so the palette is set after it.
  QApplication::setPalette(palette);
  ActiveName() = styleName;
  return true;
}

QString ActiveStyleName() { return ActiveName(); }

TStyleColors StyleColors() {
  const QPalette p = QApplication::palette();
  return {p.color(QPalette::Base), p.color(QPalette::WindowText), p.color(QPalette::Highlight)};
}

// The WCAG formula: each channel is made linear, then weighted by how bright the eye sees it. The
// weights add up to 1, so black gives 0 and white gives 1.
double RelativeLuminance(const QColor& c) {
  const auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the arguments does not matter. Equal colours give 1, black on white gives (1 +
// 0.05) / (0 + 0.05) = 21.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor WarningTextColor(const QPalette& palette) {
  const QColor back = palette.color(QPalette::Window);
  const bool darkBack = RelativeLuminance(back) < 0.18;
  // A red of the look, moved toward white on a dark background and toward black on a light
  // one until it reads at 4.5:1.
  QColor c = darkBack ? QColor(0xFF, 0x50, 0x50) : QColor(0xC0, 0x00, 0x00);
  // On the dark palette's window, 0x2B2B2B, the start red reaches about 4.39, so one step to
  // 0xFF5656 brings it to about 4.53. On the light window, 0xF0F0F0, it already has about 5.7 and
  // stays. Forty steps suffice: white is reached after 30 and black after 32, and with the split
  // at 0.18 those ends give more than 4.5 on their side.
  for (int step = 0; step < 40 && ContrastRatio(c, back) < 4.5; ++step)
    c = darkBack ? QColor(std::min(255, c.red() + 6), std::min(255, c.green() + 6), std::min(255, c.blue() + 6))
                 : QColor(std::max(0, c.red() - 6), std::max(0, c.green() - 6), std::max(0, c.blue() - 6));
  return c;
}

// The light look uses a fixed grey and ignores styleHighlight.
TColor SelectionColor(bool dark, TColor styleHighlight) {
  return dark ? ScaleColorLuminance(styleHighlight, 0.8) : TColor(0xC8C8C8);
}

// A sorted column is set off by 16 per channel, lighter in the dark look and darker in the light
// one: 0x20 becomes 0x30, 0xFF becomes 0xEF. The clamp keeps a channel near its end from wrapping
// round. An unsorted column keeps the window colour, cut to its 24 colour bits.
TColor ColumnColor(bool dark, TColor window, bool sorted) {
  if (!sorted) return window & 0xFFFFFF;
  const int step = dark ? 16 : -16;
  const auto shift = [step](uint8_t c) { return uint8_t(std::clamp(int(c) + step, 0, 255)); };
  return RGBToColor(shift(ColorRed(window)), shift(ColorGreen(window)), shift(ColorBlue(window)));
}

}  // namespace quarnel::mainwindow
