#pragma once
// What the window's exports share with the batch job: the options from the command line,
// the sources of the exported view, the file-type rows, the clipboard listing. GUI thread.

#include <QImage>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "mainwindow/export/ExportDialogs.h"
#include "mainwindow/export/ExportRun.h"
#include "platform/cmdline/TStartupValues.h"

namespace quarnel::mainwindow {

class TfrmQuarnelMain;

// The export state of one run: the options in force (the switches at start, the dialog's
// after OK) and the last export's extension and folder.
struct TExportSession {
  TExportOptionsValues Options;
  QString Extension = QStringLiteral(".csv");
  QString Folder;  // empty: the user's documents folder
};

TExportOptionsValues ExportValuesFromSwitches(const platform::TStartupValues& values);
// Which of the nine were given, in the order folders, files, MFT numbers, dates, folder
// sizes, split names, drive size, percent, depth.
std::array<bool, 9> GivenExportSwitches(const platform::TStartupValues& values);
engine::csv::TCsvExportOptions ToCsvOptions(const TExportOptionsValues& v, int64_t limit, int decimals);

std::array<std::string, 7> ExportColumnTitles();
std::array<std::string, 6> FileTypeColumnTitles();

// The disk-size record of a source's root row: the scan's, an import's capacity block, or
// the file system holding a walked folder (zeros where none is known).
engine::TDiskSizeInfo SourceCapacity(const engine::TNTFS_FILES& reader, const engine::TDiskSizeInfo* scanned);

// The exported view's sources: the tree when treeView, else the file view; with the
// selection when selectedOnly.
TExportSources ExportSourcesOf(TfrmQuarnelMain& w, bool treeView, bool selectedOnly);
// The file-type list's rows in the order it shows, type names looked up.
std::vector<TFileTypeRow> FileTypeRowsOf(TfrmQuarnelMain& w);

// The save chooser (platform::FileDialogs) for one kind of file: the chosen path, or empty
// when cancelled; suffix (".csv") is added to a name without extension.
QString AskSaveFile(const QString& title, const QString& startPath, const QString& description,
                    const QString& suffix);

// True when fileName does not exist or the user agrees to replace it.
bool MayReplace(TfrmQuarnelMain& w, const QString& fileName);

// Writes image as a PNG file whole or not at all; an error text, or empty.
QString SaveImageWhole(const QImage& image, const QString& fileName);

// The indented text listing of the shown part of a view (treeView: the folder tree, else
// the file view), of the selection when there is one.
QString VisibleListing(TfrmQuarnelMain& w, bool treeView);

}  // namespace quarnel::mainwindow
