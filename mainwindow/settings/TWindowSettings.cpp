/*
 * Carries the main window's remembered state between the ini file and TWindowSettings. Reading
 * checks many values on the way in, replaces unusable ones with a default or leaves the optional
 * empty, and then lets command-line choices from the restore context take precedence. Writing
 * leaves out values that are unset and does nothing in batch mode. Key tables shared by both
 * directions keep the sort columns, display units and histories in step. Tree options and treemap
 * colors are read here too, but each has a write function of its own.
 */
#include "mainwindow/settings/TWindowSettings.h"

#include <utility>

#include "mainwindow/TreemapPalette.h"
#include "platform/text/IniString.h"

namespace quarnel::mainwindow {

namespace {

using platform::TIniFile;

// The ini calls take UTF-16 keys; the narrow overloads read their text as Latin-1, which covers
// the plain ASCII keys of this file.
std::u16string K(const QString& key) { return key.toStdU16String(); }
std::u16string K(const char* key) { return QString::fromLatin1(key).toStdU16String(); }
std::u16string K(const std::string& key) { return K(key.c_str()); }

// Returns nothing both for a missing key and for text that is not a whole int, so a caller that
// must tell the two apart asks ValueExists first. Surrounding blanks are accepted: " 42 " gives
// 42, while "42px" or a number too large for int gives nothing.
std::optional<int> ReadNumber(const TIniFile& ini, const std::u16string& key) {
  if (!ini.ValueExists(kWindowSection, key)) return std::nullopt;
  bool ok = false;
  const int n = QString::fromStdU16String(ini.ReadString(kWindowSection, key)).trimmed().toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

// A damaged number counts as a missing one and gives the fallback.
int ReadInt(const TIniFile& ini, const char* key, int fallback) {
  return ReadNumber(ini, K(key)).value_or(fallback);
}
bool ReadBool(const TIniFile& ini, const QString& key, bool fallback) {
  return ini.ReadBool(kWindowSection, K(key), fallback);
}
QString ReadText(const TIniFile& ini, const QString& key) {
  return QString::fromStdU16String(ini.ReadString(kWindowSection, K(key)));
}
// Reverses WriteEncoded, so a key written by one must be read by the other. The section is a
// parameter because the histories are encoded as well as the window's filter texts.
QString ReadEncoded(const TIniFile& ini, std::u16string_view section, const QString& key) {
  return QString::fromStdU16String(platform::DecodeIniString(ini.ReadString(section, K(key))));
}

void WriteInt(TIniFile& ini, const QString& key, int value) {
  ini.WriteInteger(kWindowSection, K(key), value);
}
void WriteBool(TIniFile& ini, const QString& key, bool value) {
  ini.WriteBool(kWindowSection, K(key), value);
}
void WriteText(TIniFile& ini, const QString& key, const QString& value) {
  ini.WriteString(kWindowSection, K(key), value.toStdU16String());
}
void WriteEncoded(TIniFile& ini, std::u16string_view section, const QString& key, const QString& value) {
  ini.WriteString(section, K(key), platform::EncodeIniString(value.toStdU16String()));
}

// The column keys of each view: prefix + index + "width" / "pos".
template <size_t N>
void ReadColumns(const TIniFile& ini, const char* prefix, std::array<TColumnState, N>& columns) {
  // The index follows the prefix directly: prefix "filescol_v2" and column 3 give
  // "filescol_v23width" and "filescol_v23pos". A value of -1 marks one that was not stored or not
  // readable.
  for (size_t i = 0; i < N; ++i) {
    const QString base = QString::fromLatin1(prefix) + QString::number(i);
    columns[i].Width = ReadNumber(ini, K(base + QStringLiteral("width"))).value_or(-1);
    columns[i].Pos = ReadNumber(ini, K(base + QStringLiteral("pos"))).value_or(-1);
  }
}
template <size_t N>
void WriteColumns(TIniFile& ini, const char* prefix, const std::array<TColumnState, N>& columns) {
  // Negative values mean "not known" and are skipped, which leaves an earlier entry for that
  // column in the file.
  for (size_t i = 0; i < N; ++i) {
    const QString base = QString::fromLatin1(prefix) + QString::number(i);
    if (columns[i].Width >= 0) WriteInt(ini, base + QStringLiteral("width"), columns[i].Width);
    if (columns[i].Pos >= 0) WriteInt(ini, base + QStringLiteral("pos"), columns[i].Pos);
  }
}

// The order matters when reading, as a later checked entry replaces an earlier one. Dynamic stands
// last and counts as checked when its key is absent.
const std::pair<const char*, TDisplayUnit> kUnitActions[] = {
    {"actDisplayBytes", TDisplayUnit::Bytes}, {"actDisplayKB", TDisplayUnit::KB},
    {"actDisplayMB", TDisplayUnit::MB},       {"actDisplayGB", TDisplayUnit::GB},
    {"actDisplayTB", TDisplayUnit::TB},       {"actDisplayDynamic", TDisplayUnit::Dynamic},
};

// keptA and keptB are the two column numbers that are stored and accepted for a view. When the
// context flag named by overriddenBy is set, the stored column is ignored on reading.
struct TSortKey {
  const char* key;
  std::optional<int> TWindowSettings::*field;
  int keptA, keptB;
  bool TRestoreContext::*overriddenBy;
};
const TSortKey kSortKeys[] = {
    {"vst_header_SortColumn", &TWindowSettings::TreeSortColumn, 2, 8, &TRestoreContext::SortBySwitch},
    {"vstfiles_header_SortColumn", &TWindowSettings::FilesSortColumn, 2, 5, &TRestoreContext::SortBySwitch},
    {"vstext_header_SortColumn", &TWindowSettings::ExtSortColumn, 1, 6,
     &TRestoreContext::SortByFileTypesSwitch},
};

// One row per entry of Histories, in the same order: the key of the count, then the prefix of the
// numbered texts. With "numitemsFI" at 2 the texts are "searchFI1" and "searchFI2".
const char* const kHistoryKeys[3][2] = {
    {"numitems", "search"}, {"numitemsFI", "searchFI"}, {"numitemsFE", "searchFE"}};

// A history holds at most 19 texts beside its clear item; a damaged count asks for no more.
constexpr int kHistoryTexts = 19;

// All or nothing: "10,20,800,600" gives four numbers, while "10,20,800" or a part that is no
// number gives none. The order and range of the numbers are not checked.
std::optional<std::array<int, 4>> ParseRect(const QString& text) {
  const QStringList parts = text.split(u',');
  if (parts.size() != 4) return std::nullopt;
  std::array<int, 4> r{};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    r[size_t(i)] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  return r;
}

}  // namespace

// Builds the "component_property" form, so "panExt" and "Width" give "panExt_Width".
QString StoredPropertyKey(const char* component, const char* property) {
  return QString::fromLatin1(component) + u'_' + QString::fromLatin1(property);
}

// Stored values are read first and the context's choices are laid over them, so each override has
// to stay below the reads it replaces.
TWindowSettings ReadWindowSettings(const TIniFile& ini, const TRestoreContext& context) {
  TWindowSettings s;
  s.Language = ReadText(ini, QStringLiteral("language"));
  s.FilterInclude = ReadEncoded(ini, kWindowSection, QStringLiteral("edFilterInclude_Text"));
  s.FilterExclude = ReadEncoded(ini, kWindowSection, QStringLiteral("edFilterExclude_Text"));
  ReadColumns(ini, "col", s.TreeColumns);
  ReadColumns(ini, "filescol_v2", s.FileColumns);
  ReadColumns(ini, "extcol", s.ExtColumns);

  // A count that is no entry shows 1000 files; one that is no number at all shows every file.
  if (ini.ValueExists(kWindowSection, u"maxfiles")) {
    // For example, 100 stays 100, 250 becomes 1000 and "abc" becomes 0; without the key the
    // struct's own default stands.
    const std::optional<int> n = ReadNumber(ini, u"maxfiles");
    if (!n)
      s.MaxFiles = 0;
    else
      s.MaxFiles = (*n == 0 || *n == 100 || *n == 1000 || *n == 10000 || *n == 100000) ? *n : 1000;
  }
  if (ini.ValueExists(kWindowSection, u"dupmethod")) {
    // Methods 0 to 2 are accepted; any other number, or text that is no number, selects 0.
    const std::optional<int> n = ReadNumber(ini, u"dupmethod");
    s.DupMethod = n && *n >= 0 && *n <= 2 ? *n : 0;
  }
  s.PageIndex = ReadInt(ini, "pageindex", 0);
  s.ShowTreemap = ReadBool(ini, QStringLiteral("showtreemap"), true);
  s.ShowFileTypes = ReadBool(ini, QStringLiteral("showfiletypes"), true);
  s.FilterScanResults = ReadBool(ini, QStringLiteral("filterscanresults"), false);
  // Either filter given on the command line replaces both stored texts, so an include filter alone
  // also empties the stored exclude filter instead of combining with it. A batch run keeps the
  // stored texts.
  if (!context.BatchMode && (context.Filter || context.FilterExclude)) {
    s.FilterScanResults = true;
    s.FilterInclude = context.Filter.value_or(QString());
    s.FilterExclude = context.FilterExclude.value_or(QString());
  }
  // Without a stored choice this starts off in portable mode and on otherwise.
  s.RunAsAdmin = ReadBool(ini, QStringLiteral("actRunAsAdmin_Checked"), !context.Portable);
  s.MatchPathFilter = ReadBool(ini, QStringLiteral("rbMatchPathFilter_Checked"), true);
  s.MatchPath = ReadBool(ini, QStringLiteral("rbMatchPath_Checked"), true);
  // One command-line choice sets both path options, whatever the file holds for each.
  if (!context.BatchMode && context.FilterFullPath) s.MatchPathFilter = s.MatchPath = *context.FilterFullPath;

  s.HorizontalLines = ReadInt(ini, "showhorizontallines", 0);
  s.AltRowColors = ReadInt(ini, "altrowcolors", 0);
  s.Decimals = ReadInt(ini, "decimalplaces", 1);
  // Only 0 to 4 decimals are accepted; a stored 7 falls back to 1.
  if (s.Decimals < 0 || s.Decimals > 4) s.Decimals = 1;
  // These two switches are stored as numbers, and only 1 means on: a stored 2 reads as off.
  // WriteBackTreeOptions writes them as 1 or 0 to match.
  s.DragDrop = ReadInt(ini, "enabledragdrop", 1) == 1;
  s.DoubleClickOpen = ReadInt(ini, "enabledoubleclickopen", 1) == 1;

  // Both stay empty when missing or unreadable, and WriteWindowSettings then leaves their keys
  // alone.
  s.FormWidth = ReadNumber(ini, u"FormWidth");
  s.FormHeight = ReadNumber(ini, u"FormHeight");
  for (const TSortKey& k : kSortKeys) {
    // For the folder tree a stored 8 is taken, while a stored 5 leaves the field at its default.
    const std::optional<int> n = ReadNumber(ini, K(k.key));
    if (n && (*n == k.keptA || *n == k.keptB) && !(context.*k.overriddenBy)) s.*k.field = *n;
  }
  // Off unless asked for, installed or not: distribution packages bring their own desktop entry.
  s.WindowsContextMenu = ReadBool(ini, QStringLiteral("actWindowsContextMenu_Checked"), false);

  // The six unit actions form one group: the last one stored as checked wins.
  for (const auto& [action, unit] : kUnitActions)
    if (ReadBool(ini, StoredPropertyKey(action, "Checked"), unit == TDisplayUnit::Dynamic))
      s.DisplayUnit = unit;
  s.DontShowWarning = ReadBool(ini, StoredPropertyKey("cbDontShowWarning", "Checked"), false);
  s.CheckForUpdates = ReadBool(ini, StoredPropertyKey("actCheckForUpdates", "Checked"), true);
  s.TreemapHeight = ReadNumber(ini, K(StoredPropertyKey("panTreemap", "Height"))).value_or(223);
  s.ExtWidth = ReadNumber(ini, K(StoredPropertyKey("panExt", "Width"))).value_or(488);
  s.ShowAllocatedSize = ReadBool(ini, StoredPropertyKey("actShowAllocatedSize", "Checked"), true);
  s.AutoScan = ReadBool(ini, StoredPropertyKey("actAutoScan", "Checked"), true);
  s.ShowFreeSpace = ReadBool(ini, StoredPropertyKey("actShowFreeSpace", "Checked"), false);
  s.ShowFolders = ReadBool(ini, StoredPropertyKey("cbShowFolders", "Checked"), false);
  s.ShowTreemapFilenames = ReadBool(ini, StoredPropertyKey("actShowTreemapFilenames", "Checked"), true);
  s.ExportInitialDir = ReadText(ini, StoredPropertyKey("sdExportCSV", "InitialDir"));
  {
    const QString extension = ReadText(ini, QStringLiteral("export_extension")).trimmed().toLower();
    // Compared after trimming and lowercasing, so " .CSV " is taken as ".csv"; any other text
    // leaves the default extension.
    if (extension == u".csv" || extension == u".tsv") s.ExportExtension = extension;
  }
  s.ExportFolder = ReadText(ini, QStringLiteral("export_folder"));

  // The rectangle decides whether there is a placement at all: without a readable NormPos, a
  // stored ShowCmd or PixelsPerInch has no effect.
  if (const auto rect = ParseRect(ReadText(ini, QStringLiteral("NormPos")))) {
    TWindowPlacement p;
    p.NormPos = *rect;
    p.ShowCmd = ReadInt(ini, "ShowCmd", 1);
    p.PixelsPerInch = ReadInt(ini, "PixelsPerInch", 96);
    s.Placement = p;
  }

  for (int h = 0; h < 3; ++h) {
    const std::u16string countKey = K(kHistoryKeys[h][0]);
    bool ok = false;
    int n = QString::fromStdU16String(ini.ReadString(kHistorySection, countKey)).trimmed().toInt(&ok);
    // A missing or unreadable count gives an empty history; 500 is cut to 19 and -2 is raised to
    // 0.
    n = ok ? std::clamp(n, 0, kHistoryTexts) : 0;
    // The stored texts are numbered from 1, as WriteWindowSettings writes them.
    for (int k = 1; k <= n; ++k)
      s.Histories[size_t(h)] << ReadEncoded(ini, kHistorySection,
                                            QString::fromLatin1(kHistoryKeys[h][1]) + QString::number(k));
  }
  return s;
}

// A batch run leaves the file untouched. Tree options are not written here but by
// WriteBackTreeOptions, and the palette by WriteTreemapPalette.
void WriteWindowSettings(TIniFile& ini, const TWindowSettings& s, const TRestoreContext& context) {
  if (context.BatchMode) return;
  WriteEncoded(ini, kWindowSection, QStringLiteral("edFilterInclude_Text"), s.FilterInclude);
  WriteEncoded(ini, kWindowSection, QStringLiteral("edFilterExclude_Text"), s.FilterExclude);
  WriteColumns(ini, "col", s.TreeColumns);
  WriteColumns(ini, "filescol_v2", s.FileColumns);
  WriteColumns(ini, "extcol", s.ExtColumns);
  WriteInt(ini, QStringLiteral("maxfiles"), s.MaxFiles);
  WriteInt(ini, QStringLiteral("dupmethod"), s.DupMethod);
  // For a page outside 0 to 2 the file keeps the index it had.
  if (s.PageIndex >= 0 && s.PageIndex <= 2) WriteInt(ini, QStringLiteral("pageindex"), s.PageIndex);
  // An empty language does not overwrite a stored one.
  if (!s.Language.isEmpty()) WriteText(ini, QStringLiteral("language"), s.Language);
  WriteBool(ini, QStringLiteral("showtreemap"), s.ShowTreemap);
  WriteBool(ini, QStringLiteral("showfiletypes"), s.ShowFileTypes);
  WriteBool(ini, QStringLiteral("filterscanresults"), s.FilterScanResults);
  if (s.FormWidth) WriteInt(ini, QStringLiteral("FormWidth"), *s.FormWidth);
  if (s.FormHeight) WriteInt(ini, QStringLiteral("FormHeight"), *s.FormHeight);
  WriteBool(ini, QStringLiteral("actWindowsContextMenu_Checked"), s.WindowsContextMenu);
  WriteBool(ini, QStringLiteral("rbMatchPathFilter_Checked"), s.MatchPathFilter);
  WriteBool(ini, QStringLiteral("rbMatchPath_Checked"), s.MatchPath);
  for (const TSortKey& k : kSortKeys) {
    const std::optional<int>& column = s.*k.field;
    // A column outside the kept pair removes the key, as otherwise the next start would bring back
    // an older sort column.
    if (column && (*column == k.keptA || *column == k.keptB))
      WriteInt(ini, QString::fromLatin1(k.key), *column);
    else
      ini.DeleteKey(kWindowSection, K(k.key));
  }

  // The unchecked units are written too. Without an explicit FALSE for Dynamic, its default on
  // reading would win over the unit chosen here.
  for (const auto& [action, unit] : kUnitActions)
    WriteBool(ini, StoredPropertyKey(action, "Checked"), s.DisplayUnit == unit);
  WriteBool(ini, StoredPropertyKey("actRunAsAdmin", "Checked"), s.RunAsAdmin);
  WriteBool(ini, StoredPropertyKey("cbDontShowWarning", "Checked"), s.DontShowWarning);
  WriteBool(ini, StoredPropertyKey("actCheckForUpdates", "Checked"), s.CheckForUpdates);
  WriteInt(ini, StoredPropertyKey("panTreemap", "Height"), s.TreemapHeight);
  WriteInt(ini, StoredPropertyKey("panExt", "Width"), s.ExtWidth);
  WriteBool(ini, StoredPropertyKey("actShowAllocatedSize", "Checked"), s.ShowAllocatedSize);
  WriteBool(ini, StoredPropertyKey("actAutoScan", "Checked"), s.AutoScan);
  WriteBool(ini, StoredPropertyKey("actShowFreeSpace", "Checked"), s.ShowFreeSpace);
  WriteBool(ini, StoredPropertyKey("cbShowFolders", "Checked"), s.ShowFolders);
  WriteBool(ini, StoredPropertyKey("actShowTreemapFilenames", "Checked"), s.ShowTreemapFilenames);
  WriteText(ini, StoredPropertyKey("sdExportCSV", "InitialDir"), s.ExportInitialDir);
  WriteText(ini, QStringLiteral("export_extension"), s.ExportExtension);
  if (!s.ExportFolder.isEmpty()) WriteText(ini, QStringLiteral("export_folder"), s.ExportFolder);

  // Without a placement the keys of an earlier one stay. Flags and MinMaxPos are written with
  // fixed values, and ReadWindowSettings does not read them back.
  if (s.Placement) {
    const TWindowPlacement& p = *s.Placement;
    WriteInt(ini, QStringLiteral("ShowCmd"), p.ShowCmd);
    WriteInt(ini, QStringLiteral("Flags"), 0);
    WriteInt(ini, QStringLiteral("PixelsPerInch"), p.PixelsPerInch);
    WriteText(ini, QStringLiteral("MinMaxPos"), QStringLiteral("-1,-1,-1,-1"));
    WriteText(ini, QStringLiteral("NormPos"),
              QStringLiteral("%1,%2,%3,%4")
                  .arg(p.NormPos[0])
                  .arg(p.NormPos[1])
                  .arg(p.NormPos[2])
                  .arg(p.NormPos[3]));
  }

  // Cleared first, so that a history that has become shorter leaves no old numbered texts behind.
  ini.EraseSection(kHistorySection);
  for (int h = 0; h < 3; ++h) {
    const QStringList& texts = s.Histories[size_t(h)];
    // Texts beyond the first 19 are dropped, which is the limit the reader applies to the count.
    const int n = std::min<int>(int(texts.size()), kHistoryTexts);
    ini.WriteInteger(kHistorySection, K(kHistoryKeys[h][0]), n);
    for (int k = 0; k < n; ++k)
      WriteEncoded(ini, kHistorySection, QString::fromLatin1(kHistoryKeys[h][1]) + QString::number(k + 1),
                   texts[k]);
  }
}

void WriteBackTreeOptions(TIniFile& ini, const TWindowSettings& s, const TTreeOptionsInForce& inForce) {
  // Some values come from the settings and others from the options in force. Switches become 1 or
  // 0 because this group is stored as numbers, unlike the TRUE/FALSE keys of WriteWindowSettings.
  const std::pair<const char*, int> values[] = {
      {"showhorizontallines", s.HorizontalLines},
      {"altrowcolors", s.AltRowColors},
      {"decimalplaces", s.Decimals},
      {"enabledragdrop", s.DragDrop ? 1 : 0},
      {"enabledoubleclickopen", s.DoubleClickOpen ? 1 : 0},
      {"fontheight4", inForce.FontHeight},
      {"ShowMaxModifiedDate", inForce.ShowMaxModifiedDate ? 1 : 0},
      {"MonitorFileSystemForChanges", inForce.MonitorFileSystemForChanges ? 1 : 0},
      {"gradientenabled", inForce.GradientEnabled ? 1 : 0},
  };
  for (const auto& [key, value] : values) ini.WriteInteger(kWindowSection, K(key), value);
  // The font goes out as fontheight4 alone, so a fontsize entry still in the file is removed.
  ini.DeleteKey(kWindowSection, u"fontsize");
}

// Each color and each extension list falls back on its own, so one missing or damaged color does
// not reset the others.
TTreemapColors LoadTreemapColors(const TIniFile& ini) {
  TTreemapColors c;
  const engine::TTM_PALLETE palette = DefaultTreemapPalette();
  const engine::TTM_FILEEXTENSIONS groups = engine::DefaultFileExtensions();
  for (int i = 0; i < 13; ++i)
    c.Palette[size_t(i)] =
        uint32_t(ReadNumber(ini, K("color" + std::to_string(i))).value_or(int(palette[size_t(i)])));
  // Keys count from 1 but slots from 0: "tmfileextensions1" fills slot 0 and "tmfileextensions12"
  // slot 11.
  for (int i = 0; i < 12; ++i)
    c.Extensions[size_t(i)] =
        ini.ReadString(kWindowSection, K("tmfileextensions" + std::to_string(i + 1)), groups[size_t(i)]);
  // The thirteenth slot has a color but no stored list, so it is kept empty.
  c.Extensions[12].clear();
  c.ColorBySize = ini.ReadBool(kWindowSection, u"treemapcolorbysize", true);
  return c;
}

// Colors are written as signed numbers because ReadNumber accepts only what fits an int.
// 0xFF000000 goes out as -16777216, and the cast in LoadTreemapColors restores the same bits.
void WriteTreemapPalette(TIniFile& ini, const engine::TTM_PALLETE& palette) {
  for (int i = 0; i < 13; ++i)
    ini.WriteInteger(kWindowSection, K("color" + std::to_string(i)), int32_t(palette[size_t(i)]));
}

}  // namespace quarnel::mainwindow
