#pragma once
// What the folder tree needs from the main window to show its cells: the shared display
// routines (which live with the window) and the settings they read. The window fills it;
// tests fill it with the same routines. GUI thread only.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <functional>

class QLocale;
class QPainter;
class QRect;

namespace quarnel::views {

struct TTreeDisplay {
  std::function<QString(uint64_t count)> FormatSize;
  std::function<QString(uint32_t attributes)> GetAttributeLetters;
  std::function<double(double utc)> UTCToLocalTime;  // 0 when it cannot convert
  std::function<QString(const char* english)> Translate;
  // The caption of a source's root from its path (the source list's text for a drive).
  std::function<QString(const QString& rootPath)> GetDriveCaption;
  // Colours as 0x00BBGGRR values.
  std::function<uint32_t(uint32_t color)> LightenColor;
  std::function<uint32_t(uint32_t color, double factor)> ScaleColorLuminance;
  std::function<void(QPainter& painter, const QRect& cell, const QPixmap& icon)> DrawIconInRect;
  // The icon of an extension (".TXT"); a null icon while the type cache does not know it yet
  // (the cache queues the look-up itself, so a later repaint shows it).
  std::function<QIcon(const QString& extension)> FileTypeIcon;

  // Called before each paint of the tree, so the settings below follow the window's.
  std::function<void(TTreeDisplay& display)> Refresh;

  int TreeDecimals = 1;      // 0 to 4
  int TreeAltRowColors = 0;  // 1: odd siblings shaded
  bool DarkThemeActive = false;
  int CurrentPPI = 96;

  // A stored date (UTC) as a cell shows it: local date and long time in locale's forms;
  // empty for a date that is not a number or falls on day 0 (none recorded).
  QString FormatDate(double utc, const QLocale& locale) const;
};

}  // namespace quarnel::views
