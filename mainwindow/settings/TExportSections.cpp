/*
 * Moves the stored controls of the two export dialogs between their structs and their ini
 * sections. A read starts from a default-constructed struct and passes each field's current value
 * as the fallback, so the member initializers are the one place where defaults are kept. The
 * option switches go through one table that reading and writing share, which keeps both on the
 * same key names.
 */
#include "mainwindow/settings/TExportSections.h"

namespace quarnel::mainwindow {

namespace {

using platform::TIniFile;

struct TBoolKey {
  const char16_t* key;
  bool TExportOptionsSection::*field;
};
// An entry here is enough to have a switch both loaded and saved.
const TBoolKey kOptionSwitches[] = {
    {u"cbExportDates_Checked", &TExportOptionsSection::ExportDates},
    {u"cbExportDriveSize_Checked", &TExportOptionsSection::ExportDriveSize},
    {u"cbExportFolderSize_Checked", &TExportOptionsSection::ExportFolderSize},
    {u"cbExportMFTNo_Checked", &TExportOptionsSection::ExportMFTNo},
    {u"cbPercentageofParent_Checked", &TExportOptionsSection::PercentageofParent},
    {u"cbSplitFileNames_Checked", &TExportOptionsSection::SplitFileNames},
    {u"cbExportFiles_Checked", &TExportOptionsSection::ExportFiles},
    {u"cbExportFolders_Checked", &TExportOptionsSection::ExportFolders},
};
constexpr char16_t kFolderDepthKey[] = u"seFolderDepth_Value";

// Looks for the key first, so the fallback stands in only for a missing key and a key that exists
// gives its stored text as it is.
QString ReadText(const TIniFile& ini, std::u16string_view key, const QString& fallback) {
  if (!ini.ValueExists(kExportTreemapSection, key)) return fallback;
  return QString::fromStdU16String(ini.ReadString(kExportTreemapSection, key));
}

}  // namespace

TExportOptionsSection ReadExportOptionsSection(const TIniFile& ini) {
  TExportOptionsSection v;
  for (const TBoolKey& k : kOptionSwitches)
    v.*k.field = ini.ReadBool(kExportOptionsSection, k.key, v.*k.field);
  // The dialog's spin box cannot go below 0 (all levels).
  v.FolderDepth = std::max(0, ini.ReadInteger(kExportOptionsSection, kFolderDepthKey, v.FolderDepth));
  return v;
}

// The depth goes out unchanged; its lower bound is applied on reading, where a stored -3 becomes
// 0.
void WriteExportOptionsSection(TIniFile& ini, const TExportOptionsSection& v) {
  for (const TBoolKey& k : kOptionSwitches) ini.WriteBool(kExportOptionsSection, k.key, v.*k.field);
  ini.WriteInteger(kExportOptionsSection, kFolderDepthKey, v.FolderDepth);
}

// Width and height are taken as text, with no check here that they are numbers.
TExportTreemapSection ReadExportTreemapSection(const TIniFile& ini) {
  TExportTreemapSection v;
  v.ShadesofGray = ini.ReadBool(kExportTreemapSection, u"cbShadesofGray_Checked", v.ShadesofGray);
  v.Width = ReadText(ini, u"edWidth_Text", v.Width);
  v.Height = ReadText(ini, u"edHeight_Text", v.Height);
  return v;
}

void WriteExportTreemapSection(TIniFile& ini, const TExportTreemapSection& v) {
  ini.WriteBool(kExportTreemapSection, u"cbShadesofGray_Checked", v.ShadesofGray);
  ini.WriteString(kExportTreemapSection, u"edWidth_Text", v.Width.toStdU16String());
  ini.WriteString(kExportTreemapSection, u"edHeight_Text", v.Height.toStdU16String());
}

}  // namespace quarnel::mainwindow
