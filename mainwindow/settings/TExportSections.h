#pragma once
// The sections the two export dialogs keep in the settings file, [frmExportOptions] and
// [frmExportTreemap]: their stored controls under "component_property" keys, booleans as
// TRUE/FALSE, the folder depth as a number, the image size as text. No placement keys.
// GUI thread.

#include <QString>

#include "platform/ini/TIniFile.h"

namespace quarnel::mainwindow {

inline constexpr char16_t kExportOptionsSection[] = u"frmExportOptions";
inline constexpr char16_t kExportTreemapSection[] = u"frmExportTreemap";

struct TExportOptionsSection {
  bool ExportDates = false;         // cbExportDates
  bool ExportDriveSize = true;      // cbExportDriveSize
  bool ExportFolderSize = false;    // cbExportFolderSize
  bool ExportMFTNo = false;         // cbExportMFTNo
  bool PercentageofParent = false;  // cbPercentageofParent
  bool SplitFileNames = false;      // cbSplitFileNames
  int FolderDepth = 0;              // seFolderDepth
  bool ExportFiles = true;          // cbExportFiles
  bool ExportFolders = true;        // cbExportFolders
  bool operator==(const TExportOptionsSection&) const = default;
};

struct TExportTreemapSection {
  bool ShadesofGray = false;                // cbShadesofGray
  QString Width = QStringLiteral("1920");   // edWidth
  QString Height = QStringLiteral("1080");  // edHeight
  bool operator==(const TExportTreemapSection&) const = default;
};

TExportOptionsSection ReadExportOptionsSection(const platform::TIniFile& ini);
void WriteExportOptionsSection(platform::TIniFile& ini, const TExportOptionsSection& values);
TExportTreemapSection ReadExportTreemapSection(const platform::TIniFile& ini);
void WriteExportTreemapSection(platform::TIniFile& ini, const TExportTreemapSection& values);

}  // namespace quarnel::mainwindow
