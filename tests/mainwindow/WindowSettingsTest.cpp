/*
 * Feeds small ini texts to the readers of the window settings, treemap colors and export sections,
 * and checks what comes out for stored, missing and damaged values. Ini builds the parsed input
 * that the readers take. The two round-trip tests also run the writers on an ini, read it back
 * with the matching readers and look up single keys, so that the stored spelling is pinned as well
 * as the restored value.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "mainwindow/settings/TExportSections.h"
#include "mainwindow/settings/TWindowSettings.h"

using namespace quarnel::mainwindow;
using quarnel::platform::TIniFile;

namespace {

// Parses the text into a new ini for each call, so no case sees another's keys. An empty text
// yields no keys and shows a reader's defaults.
TIniFile Ini(const char* text) {
  TIniFile ini;
  ini.LoadFromText(text);
  return ini;
}

}  // namespace

TEST(WindowSettings, RestoreRules) {
  struct TCase {
    const char* name;
    const char* file;
    // {} leaves the context at its own defaults, which include a portable copy: the first two rows
    // differ only in Portable and get opposite values for RunAsAdmin.
    TRestoreContext context;
    std::function<void(const TWindowSettings&)> check;
  };
  const TCase cases[] = {
      {"an empty file gives every default",
       "",
       {},
       [](const TWindowSettings& s) {
         // A missing key and a bad one need not end alike: 555 below also gives 1000, but abc
         // gives 0, which shows all.
         EXPECT_EQ(s.MaxFiles, 1000);
         // Missing gives 2, while the out-of-range 9 below gives 0, the first entry.
         EXPECT_EQ(s.DupMethod, 2);
         EXPECT_EQ(s.Decimals, 1);
         EXPECT_TRUE(s.ShowTreemap && s.ShowFileTypes && s.AutoScan && s.CheckForUpdates);
         EXPECT_FALSE(s.FilterScanResults || s.DontShowWarning || s.ShowFreeSpace);
         EXPECT_FALSE(s.RunAsAdmin);  // portable copy
         EXPECT_EQ(s.DisplayUnit, TDisplayUnit::Dynamic);
         // A column, width or placement that was never stored stays unset, so the or of all three
         // is false.
         EXPECT_FALSE(s.TreeSortColumn || s.FormWidth || s.Placement);
         EXPECT_EQ(s.TreeColumns[3], TColumnState{});
       }},
      {"installed copy: run as administrator on by default, the integration still off",
       "",
       {.Portable = false},
       [](const TWindowSettings& s) {
         EXPECT_TRUE(s.RunAsAdmin);
         EXPECT_FALSE(s.WindowsContextMenu);
       }},
      {"decimals 7 count as 1",
       "[frmQuarnelMain]\ndecimalplaces=7\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.Decimals, 1); }},
      {"decimals 4 kept",
       "[frmQuarnelMain]\ndecimalplaces=4\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.Decimals, 4); }},
      {"maxfiles 555 shows 1000",
       "[frmQuarnelMain]\nmaxfiles=555\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.MaxFiles, 1000); }},
      {"maxfiles abc shows all",
       "[frmQuarnelMain]\nmaxfiles=abc\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.MaxFiles, 0); }},
      {"maxfiles 10000 kept",
       "[frmQuarnelMain]\nmaxfiles=10000\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.MaxFiles, 10000); }},
      {"dupmethod 9 takes the first entry",
       "[frmQuarnelMain]\ndupmethod=9\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.DupMethod, 0); }},
      {"dupmethod 1 kept",
       "[frmQuarnelMain]\ndupmethod=1\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.DupMethod, 1); }},
      {"sort columns other than size or allocated are dropped",
       "[frmQuarnelMain]\nvst_header_SortColumn=4\nvstfiles_header_SortColumn=2\nvstext_header_SortColumn="
       "6\n",
       {},
       [](const TWindowSettings& s) {
         EXPECT_FALSE(s.TreeSortColumn);
         EXPECT_EQ(s.FilesSortColumn, 2);
         // The limit on sort columns does not reach the extension list: its 6 is kept, while the
         // tree's 4 is dropped.
         EXPECT_EQ(s.ExtSortColumn, 6);
       }},
      {"a sortby switch overrides the stored tree and file columns",
       "[frmQuarnelMain]\nvst_header_SortColumn=2\nvstfiles_header_SortColumn=2\nvstext_header_SortColumn="
       "1\n",
       {.SortBySwitch = true},
       [](const TWindowSettings& s) {
         // Column 2 is one the file list accepts in the row above, so here it is the switch that
         // leaves it unset.
         EXPECT_FALSE(s.TreeSortColumn || s.FilesSortColumn);
         EXPECT_EQ(s.ExtSortColumn, 1);
       }},
      {"--filter overrides the stored texts and shows the panel",
       "[frmQuarnelMain]\nedFilterInclude_Text=*.iso\nedFilterExclude_Text=tmp\nfilterscanresults=FALSE\n",
       {.Filter = QStringLiteral("*.mkv")},
       [](const TWindowSettings& s) {
         EXPECT_TRUE(s.FilterScanResults);
         EXPECT_EQ(s.FilterInclude, QStringLiteral("*.mkv"));
         // The stored exclude text tmp is cleared too, so the filter from the command line is not
         // narrowed by an old one.
         EXPECT_EQ(s.FilterExclude, QString());
       }},
      {"a batch run keeps the stored texts",
       "[frmQuarnelMain]\nedFilterInclude_Text=*.iso\n",
       {.BatchMode = true, .Filter = QStringLiteral("*.mkv")},
       [](const TWindowSettings& s) { EXPECT_EQ(s.FilterInclude, QStringLiteral("*.iso")); }},
      {"filter texts are decoded",
       "[frmQuarnelMain]\nedFilterInclude_Text={UTF8}:C3A9C3A0\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.FilterInclude, QString::fromUtf8("éà")); }},
      {"--filterfullpath sets both match buttons",
       "[frmQuarnelMain]\nrbMatchPathFilter_Checked=TRUE\nrbMatchPath_Checked=TRUE\n",
       {.FilterFullPath = false},
       [](const TWindowSettings& s) { EXPECT_FALSE(s.MatchPathFilter || s.MatchPath); }},
      {"drag and drop only on 1",
       "[frmQuarnelMain]\nenabledragdrop=2\nenabledoubleclickopen=1\n",
       {},
       [](const TWindowSettings& s) {
         EXPECT_FALSE(s.DragDrop);
         EXPECT_TRUE(s.DoubleClickOpen);
       }},
      {"the last unit stored as checked wins",
       "[frmQuarnelMain]\nactDisplayMB_Checked=TRUE\nactDisplayDynamic_Checked=FALSE\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.DisplayUnit, TDisplayUnit::MB); }},
      {"stored switches read Yes and n",
       "[frmQuarnelMain]\nactAutoScan_Checked=n\ncbDontShowWarning_Checked=Yes\n",
       {},
       [](const TWindowSettings& s) {
         // Both values are the opposite of the defaults, so a spelling that was not understood
         // would show up here.
         EXPECT_FALSE(s.AutoScan);
         EXPECT_TRUE(s.DontShowWarning);
       }},
      {"a damaged history count asks for no more than fits",
       "[history]\nnumitems=5000\nsearch1=a\nsearch2={UTF8}:C3A9\nnumitemsFI=x\nsearchFI1=lost\n",
       {},
       [](const TWindowSettings& s) {
         // The count 5000 is cut to 19, and the size follows the count, not the two entries
         // present.
         EXPECT_EQ(s.Histories[0].size(), 19);
         // Keys count from 1 and the list from 0: search2 is entry 1.
         EXPECT_EQ(s.Histories[0][1], QString::fromUtf8("é"));
         // The count x is unreadable, so the list stays empty even though searchFI1 exists.
         EXPECT_TRUE(s.Histories[1].isEmpty());
       }},
      {"an export extension other than .csv or .tsv is not taken",
       "[frmQuarnelMain]\nexport_extension=.sh\nexport_folder=/srv/x\n",
       {},
       [](const TWindowSettings& s) {
         EXPECT_EQ(s.ExportExtension, QStringLiteral(".csv"));
         // Refusing the extension does not discard the folder stored beside it.
         EXPECT_EQ(s.ExportFolder, QStringLiteral("/srv/x"));
       }},
      {"only the export dialog's section: every window key at its default",
       "[frmExportOptions]\ncbExportFiles_Checked=FALSE\nmaxfiles=0\n",
       {},
       [](const TWindowSettings& s) { EXPECT_EQ(s.MaxFiles, 1000); }},
  };
  for (const auto& c : cases) {
    // Adds the row's name to each failure, since the checks sit in lambdas away from this loop.
    SCOPED_TRACE(c.name);
    c.check(ReadWindowSettings(Ini(c.file), c.context));
  }
}

TEST(WindowSettings, SaveWritesWhatRestoreReadsAndDropsUnkeptSortColumns) {
  // Starts with keys that saving has to remove or correct, not with an empty ini.
  TIniFile ini =
      Ini("[frmQuarnelMain]\nvst_header_SortColumn=4\nfontsize=9\ndecimalplaces=7\n[history]\nsearch7=old\n");
  TWindowSettings s = ReadWindowSettings(ini, {});
  s.FilterInclude = QString::fromUtf8("café");
  s.TreeColumns[2] = {120, 3};
  s.MaxFiles = 100;
  s.DisplayUnit = TDisplayUnit::GB;
  s.AutoScan = false;
  s.FormWidth = 1000;
  s.FormHeight = 700;
  s.FilesSortColumn = 5;
  // Not a column the tree keeps. Saving must delete the key, because merely skipping it would
  // leave the old 4 in place.
  s.TreeSortColumn = 3;
  s.Placement = TWindowPlacement{3, 96, {10, 20, 1010, 720}};
  s.Histories = {QStringList{QStringLiteral("new"), QString::fromUtf8("ü")}, {}, {QStringLiteral("x")}};
  WriteWindowSettings(ini, s, {});
  // Both writers run before the read back, so the checks below hold for the two together, not for
  // either alone.
  WriteBackTreeOptions(ini, s, {});

  const TWindowSettings back = ReadWindowSettings(ini, {});
  EXPECT_EQ(back.FilterInclude, s.FilterInclude);
  EXPECT_EQ(back.TreeColumns, s.TreeColumns);
  EXPECT_EQ(back.MaxFiles, 100);
  EXPECT_EQ(back.DisplayUnit, TDisplayUnit::GB);
  EXPECT_FALSE(back.AutoScan);
  EXPECT_EQ(back.FormWidth, 1000);
  EXPECT_EQ(back.FilesSortColumn, 5);
  EXPECT_FALSE(back.TreeSortColumn);
  EXPECT_FALSE(ini.ValueExists(kWindowSection, u"vst_header_SortColumn"));
  EXPECT_FALSE(ini.ValueExists(kWindowSection, u"fontsize"));
  // The 7 was read as 1, and that 1 is what gets saved over it.
  EXPECT_EQ(ini.ReadString(kWindowSection, u"decimalplaces"), u"1");
  EXPECT_EQ(back.Placement, s.Placement);
  EXPECT_EQ(back.Histories, s.Histories);
  // The new list has two entries, so an old search7 beyond them must not linger.
  EXPECT_FALSE(ini.ValueExists(kHistorySection, u"search7"));
  // Text outside ASCII is stored as the hex of its UTF-8 bytes: ü is C3 BC.
  EXPECT_EQ(ini.ReadString(kHistorySection, u"search2"), u"{UTF8}:C3BC");
  EXPECT_EQ(ini.ReadString(kWindowSection, u"actDisplayGB_Checked"), u"TRUE");
  // Each unit has its own switch and the last one stored as TRUE wins on reading, so the units not
  // chosen have to be written as FALSE.
  EXPECT_EQ(ini.ReadString(kWindowSection, u"actDisplayDynamic_Checked"), u"FALSE");

  // A batch run writes nothing.
  TIniFile batch = Ini("");
  // s still carries all the changes made above, so the empty output comes from BatchMode alone.
  WriteWindowSettings(batch, s, {.BatchMode = true});
  EXPECT_EQ(batch.SaveToText(), "");
}

TEST(WindowSettings, TreemapColorsFallBackToThePaletteDefaults) {
  const TTreemapColors defaults = LoadTreemapColors(Ini(""));
  const TTreemapColors stored = LoadTreemapColors(
      Ini("[frmQuarnelMain]\ncolor3=255\ncolor12=x\ntmfileextensions2=iso,img\ntreemapcolorbysize=No\n"));
  EXPECT_EQ(stored.Palette[3], 255u);
  // An unreadable color falls back by itself; its neighbor 3 keeps the stored 255.
  EXPECT_EQ(stored.Palette[12], defaults.Palette[12]);
  EXPECT_EQ(stored.Palette[0], defaults.Palette[0]);
  // The two key families count differently: tmfileextensions2 fills entry 1, while color3 fills
  // entry 3.
  EXPECT_EQ(stored.Extensions[1], u"iso,img");
  EXPECT_EQ(stored.Extensions[0], defaults.Extensions[0]);
  EXPECT_TRUE(stored.Extensions[12].empty());
  EXPECT_FALSE(stored.ColorBySize);
  EXPECT_TRUE(defaults.ColorBySize);
}

TEST(ExportSections, KeysDefaultsAndRoundTrip) {
  // Reading nothing must equal a default-constructed struct, so a default changed in the reader or
  // in the struct alone fails here.
  EXPECT_EQ(ReadExportOptionsSection(Ini("")), TExportOptionsSection{});
  EXPECT_EQ(ReadExportTreemapSection(Ini("")), TExportTreemapSection{});

  const TExportOptionsSection stored = ReadExportOptionsSection(
      Ini("[frmExportOptions]\ncbExportDates_Checked=TRUE\ncbExportFiles_Checked=No\nseFolderDepth_Value=3\n"
          "cbExportDriveSize_Checked=junk\n[frmQuarnelMain]\ncbExportMFTNo_Checked=TRUE\n"));
  EXPECT_TRUE(stored.ExportDates);
  EXPECT_FALSE(stored.ExportFiles);
  EXPECT_EQ(stored.FolderDepth, 3);
  EXPECT_TRUE(stored.ExportDriveSize);  // unreadable: the default
  EXPECT_FALSE(stored.ExportMFTNo);     // another section's key is not this dialog's
  // A negative depth is raised to 0 instead of falling back as unreadable text does.
  EXPECT_EQ(ReadExportOptionsSection(Ini("[frmExportOptions]\nseFolderDepth_Value=-2\n")).FolderDepth, 0);

  TIniFile ini = Ini("");
  TExportOptionsSection options;
  options.PercentageofParent = true;
  options.FolderDepth = 7;
  WriteExportOptionsSection(ini, options);
  TExportTreemapSection image{true, QStringLiteral("3840"), QStringLiteral("2160")};
  WriteExportTreemapSection(ini, image);
  // Read only after both sections are written, which shows that the second write leaves the first
  // intact.
  EXPECT_EQ(ReadExportOptionsSection(ini), options);
  EXPECT_EQ(ReadExportTreemapSection(ini), image);
  EXPECT_EQ(ini.ReadString(kExportOptionsSection, u"cbPercentageofParent_Checked"), u"TRUE");
  EXPECT_EQ(ini.ReadString(kExportTreemapSection, u"edWidth_Text"), u"3840");
  // Saving the export dialogs must not create the main window's section.
  EXPECT_FALSE(ini.SectionExists(kWindowSection));
}
