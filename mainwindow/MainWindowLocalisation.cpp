// The window's texts in the current language. Every text is looked up by its English form;
// a catalogue without an entry leaves the English text.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

#include "app/ui/TQtFileDialogs.h"
#include "mainwindow/Localisation.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/cmdline/TStartupValues.h"
#include "views/HeaderWidths.h"

namespace quarnel::mainwindow {

namespace {

// The caption an action was designed with, which is its catalogue key.
QByteArray English(const QAction* a) { return a->property("englishCaption").toByteArray(); }

// Looks up the designed caption and not the current text, which after one change of language would
// no longer be a key. That is why this can be repeated for any number of languages. The action
// must have its englishCaption property set beforehand. The pointer is valid only until the end of
// this statement, because the byte array is a temporary.
void Retranslate(QAction* a) { a->setText(Translate(English(a).constData())); }

// Keys kept without their trailing dots, which are added after the lookup.
void RetranslateWithDots(QAction* a, const char* keyWithoutDots) {
  // For example, the key "Select Folder" gives "Select Folder..." when the catalogue has no entry
  // for it.
  a->setText(Translate(keyWithoutDots) + QStringLiteral("..."));
}

}  // namespace

void TfrmQuarnelMain::DoFormLocalisation(bool rebuildSources) {
  const QString sep = DateSeparatorOf(QLocale());
  lblVersionDate2->setText(Translate("Version date:") + u' ' +
                           GetVersionDate().toString(QStringLiteral("yyyy'%1'MM'%1'dd").arg(sep)));

  File1->setTitle(Translate("File"));
  Options1->setTitle(Translate("Options"));
  for (QAction* a :
       {actScan, NewInstance1, actExplorerHere, actCommandPromptHere, actCopyPath, actDeleteRecycle, actCopy,
        actCut, actDeleteNoRecycle, DumpMFTFile1, Exit1, actDisplayDynamic, actDisplayBytes, actDisplayKB,
        actDisplayMB, actDisplayGB, actDisplayTB})
    Retranslate(a);
  // A catalogue that knows the GB item but not the TB one still shows both in its language.
  if (actDisplayTB->text() == QLatin1String(English(actDisplayTB)) && actDisplayGB->text().contains("GB"))
    actDisplayTB->setText(QString(actDisplayGB->text()).replace(QStringLiteral("GB"), QStringLiteral("TB")));

  Retranslate(actWindowsContextMenu);
  Retranslate(actRunAsAdmin);
  {
    const QString code = QString::fromStdU16String(platform::StartupValues().LanguageCode);
    actLanguage->setText(Translate("Language") + QStringLiteral("... (") +
                         (code + u' ' + GetLanguageName(code)).trimmed() + u')');
  }

  btnRestart->setText(Translate("Ask for Raw Disk Access"));
  lblWarning->setText(
      Translate("Quarnel cannot read some NTFS drives directly, so it scans them folder by folder: "
                "much slower, and folders you may not open are left out. Click on the \"Ask for Raw "
                "Disk Access\" button to be asked for read access to them."));
  cbDontShowWarning->setText(Translate("Don't show this again"));
  btnViewUpdate->setText(Translate("View Update"));
  btnDismiss->setText(Translate("Dismiss"));
  Retranslate(actCheckForUpdates);
  Retranslate(actCheckForUpdatesNow);

  const auto label = [](QLabel* l, const char* english) {
    l->setText(Translate(english));
    l->adjustSize();
  };
  label(lblSelect, "Select:");
  btnScan->setText(actScan->text());
  btnCancel->setText(Translate("Cancel"));
  label(lblStatus, "Ready...");
  lblStatus->resize(298, lblStatus->height());  // the percentage stands right of it
  label(lblSelection, "Selection:");
  label(lblTotal_Space, "Total Space:");
  label(lblSpace_Used, "Space Used:");
  label(lblSpace_Free, "Space Free:");
  label(lblReserved_Space, "Reserved Space:");
  {
    // Translated captions can be wider than the English ones: the values stand right of the
    // widest caption, never left of their own place.
    int widest = 0;
    for (QLabel* l : {lblSelection, lblTotal_Space, lblSpace_Used, lblSpace_Free, lblReserved_Space})
      widest = std::max(widest, l->width());
    const int shift = std::max(kDriveHeaderValueX, lblSelection->x() + widest + 6) - lblTotalSpace->x();
    for (QLabel* value : {lblDrive, lblDriveSerial, lblTotalSpace, lblSpaceUsed, lblSpaceUsedPerc,
                          lblSpaceFree, lblSpaceFreePerc, lblReservedSpace})
      value->move(value->x() + shift, value->y());
    // The percentages end the header; the serial's long text may be cut with its ellipsis.
    Panel1->setMinimumWidth(lblSpaceUsedPerc->geometry().right() + 8);
  }
  for (QLabel* value : {lblDrive, lblDriveSerial, lblTotalSpace, lblSpaceUsed, lblSpaceUsedPerc, lblSpaceFree,
                        lblSpaceFreePerc})
    value->setText(Translate("n/a"));

  PageControl1->setTabText(PageControl1->indexOf(tsTree), Translate("Tree View"));
  PageControl1->setTabText(PageControl1->indexOf(tsFiles), Translate("File View"));

  btnClear->setText(Translate("Clear"));
  rbMatchFilename->setText(Translate("Match file name only"));
  rbMatchFilename->setToolTip(Translate("(Fast)"));
  rbMatchPath->setText(Translate("Match entire path"));
  rbMatchPath->setToolTip(Translate("(Warning: can be slow!)"));
  rbMatchFilenameFilter->setText(rbMatchFilename->text());
  rbMatchPathFilter->setText(rbMatchPath->text());
  label(lblMaxFilesToDisplay, "Max files to display:");
  cbMaxFiles->setToolTip(Translate("(Selecting ALL can be very slow!)"));
  cbMaxFiles->setItemText(0, Translate("ALL"));
  label(lblFindDups, "Duplicate Files:");
  cbDupsOnly->setText(Translate("Duplicates only"));
  {
    const int selected = cbDups->currentIndex();
    cbDups->setItemText(0, Translate("Don't locate duplicates"));
    cbDups->setItemText(1, Translate("Locate by Name, Size"));
    cbDups->setItemText(2, Translate("Locate by Name, Size, Date"));
    cbDups->setCurrentIndex(selected);
  }

  PageControl1->setTabText(PageControl1->indexOf(tsAbout), Translate("About"));
  lblWhatIsQuarnel->setText(Translate("What is Quarnel?"));
  lblPara1->setText(
      Translate("Quarnel shows where the space on your drives has gone. It reads every file and "
                "folder of a drive, a folder or a saved scan and adds up their sizes.") +
      u' ' +
      Translate("The results appear as a folder tree, a list of the largest files, a list of file "
                "types and a treemap in which every file is a rectangle sized by the space it "
                "takes."));
  lblPara2->setText(Translate(
      "WARNING: Take care not to remove any files that are required for the correct operation of your PC!"));
  lblWhatMakes->setText(Translate("What makes Quarnel so fast?"));
  lblPara3->setText(
      Translate("On NTFS drives Quarnel reads the master file table straight from the disk.") + u' ' +
      Translate("It does not ask the file system about each folder in turn, so a whole drive with "
                "millions of files is read in seconds."));
  lblPara4->setText(
      Translate("Other drives, network shares, single folders, portable devices and files exported "
                "by Quarnel as CSV or TSV can be scanned as well; folders are then walked with "
                "several threads at once."));
  Retranslate(mnuExtSelect);

  for (QAction* a : {actShowTreemap, actShowFileTypes, actResetTreeExpansion, actExpandAll, actSelectParent,
                     actReselectChild})
    Retranslate(a);
  RetranslateWithDots(actSelectFolder, "Select Folder");
  RetranslateWithDots(actSelectMultiple, "Select Multiple");
  Retranslate(actShowAllocatedSize);
  Retranslate(actAutoScan);
  // Longer wordings than the short design captions.
  actZoom->setText(Translate("Zoom Treemap into the Selection"));
  actUnzoom->setText(Translate("Unzoom Treemap one Level"));
  Retranslate(actShowFreeSpace);
  Retranslate(actExportTreemap);
  Retranslate(actExportVisible);
  RetranslateWithDots(actExport, "Export to CSV/TSV file");
  RetranslateWithDots(actExportFileTypes, "Export File Types to CSV file");
  cbShowFolders->setText(Translate("Folders"));
  RetranslateWithDots(actSetColors, "Colors");
  RetranslateWithDots(actSelectCSV, "Select CSV file");

  sbResetTreeExpansion->setToolTip(actResetTreeExpansion->text());
  sbUnzoom->setToolTip(actUnzoom->text());

  Retranslate(actShowTreemapFilenames);
  btnClearFilters->setText(btnClear->text());
  Retranslate(actFilterScanResults);
  sbFilter->setToolTip(actFilterScanResults->text());
  lblFilterInclude->setText(Translate("Include Filter:"));
  lblFilterExclude->setText(Translate("Exclude Filter:"));
  btnApply->setText(Translate("Apply Filter"));
  Retranslate(actResetConfig);
  RetranslateWithDots(actTweaks, "Tweaks");

  AssignMenuAccessKeys();
  app::SetChooseFolderAcceptLabel(Translate("Select"));
  // Translated column titles may be longer than the widths allow.
  for (QTreeView* view : {vst, vstFiles, vstExt})
    if (view) views::WidenSectionsToTitles(*view->header());
  if (rebuildSources) RefreshDriveList();  // the picker entries are translated texts
}

}  // namespace quarnel::mainwindow
