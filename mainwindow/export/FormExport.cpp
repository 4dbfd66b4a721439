/*
 * Turns the window's state into the plain inputs that RunCsvExport and WriteFileTypeExport take,
 * and writes the treemap image and the text listing. Switches become TExportOptionsValues, and
 * ToCsvOptions maps those to the engine's options. ExportSourcesOf pairs the source roots with
 * their capacities and adds the tree or the file rows and the selection. What it returns points
 * into the window's models and records, so those must stay unchanged until the export has run. The
 * listing reads nodes as they stand and makes no children, unlike the CSV walk over the tree.
 */
#include "mainwindow/export/FormExport.h"

#include <QBuffer>
#include <QImageWriter>
#include <QFileInfo>
#include <QTreeView>
#include <sys/statvfs.h>

#include "engine/csv/CsvFormat.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/dialogs/TFileDialogs.h"
#include "platform/files/TOutputFile.h"
#include "platform/text/Utf.h"
#include "views/TExtListView.h"
#include "views/TFileAssociationDetails.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

using platform::TSwitch;

TExportOptionsValues ExportValuesFromSwitches(const platform::TStartupValues& values) {
  TExportOptionsValues v;
  v.ExportFolders = values[TSwitch::exportfolders].On();
  v.ExportFiles = values[TSwitch::exportfiles].On();
  v.ExportMFTNo = values[TSwitch::exportmftrecno].On();
  v.ExportDates = values[TSwitch::exportalldates].On();
  v.ExportFolderSize = values[TSwitch::exportallsizes].On();
  v.SplitFileNames = values[TSwitch::exportsplitfilename].On();
  v.ExportDriveSize = values[TSwitch::exportdrivecapacity].On();
  v.PercentageofParent = values[TSwitch::exportpercentofparent].On();
  // A negative depth, say -1, becomes 0, which the record walk takes as no depth limit. With 3,
  // rows at depths 0 to 3 are written, the source's root being depth 0.
  v.FolderDepth = std::max(0, values[TSwitch::exportmaxdepth].value);
  return v;
}

std::array<bool, 9> GivenExportSwitches(const platform::TStartupValues& values) {
  // Position i here is position i of the result, so a new or moved switch must change this list,
  // the array size and the order stated at the declaration together.
  const TSwitch ids[] = {TSwitch::exportfolders,   TSwitch::exportfiles,         TSwitch::exportmftrecno,
                         TSwitch::exportalldates,  TSwitch::exportallsizes,      TSwitch::exportsplitfilename,
                         TSwitch::exportdrivecapacity, TSwitch::exportpercentofparent, TSwitch::exportmaxdepth};
  std::array<bool, 9> given{};
  for (size_t i = 0; i < given.size(); ++i) given[i] = values[ids[i]].Given();
  return given;
}

// PercentByAllocated is not set here: RunCsvExport takes it from the tree's sort column when a
// tree is exported.
engine::csv::TCsvExportOptions ToCsvOptions(const TExportOptionsValues& v, int64_t limit, int decimals) {
  engine::csv::TCsvExportOptions o;
  o.Files = v.ExportFiles;
  o.Folders = v.ExportFolders;
  o.MftRecNo = v.ExportMFTNo;
  o.AllDates = v.ExportDates;
  o.AllSizes = v.ExportFolderSize;
  o.SplitFileName = v.SplitFileNames;
  o.DriveCapacity = v.ExportDriveSize;
  o.PercentOfParent = v.PercentageofParent;
  o.MaxDepth = v.FolderDepth;
  // Zero or less writes every row; the record walk applies a limit only above 0.
  o.Limit = limit;
  o.Decimals = decimals;
  return o;
}

std::array<std::string, 7> ExportColumnTitles() {
  std::array<std::string, 7> t;
  for (size_t i = 0; i < t.size(); ++i) t[i] = Translate(engine::csv::kBaseColumns[i]).toStdString();
  return t;
}

std::array<std::string, 6> FileTypeColumnTitles() {
  std::array<std::string, 6> t;
  for (size_t i = 0; i < t.size(); ++i) t[i] = Translate(engine::csv::kFileTypeColumns[i]).toStdString();
  return t;
}

engine::TDiskSizeInfo SourceCapacity(const engine::TNTFS_FILES& reader, const engine::TDiskSizeInfo* scanned) {
  // The scan's own numbers win even for an import; the pointer is null when the window has no
  // entry for this source.
  if (scanned && scanned->hastotalandfreespace) return *scanned;
  if (reader.WasCSVFile) return reader.CSVDinfo;
  engine::TDiskSizeInfo d;
  // A walked folder: the file system that holds it.
  struct statvfs st {};
  if (reader.FDescriptor.Kind == engine::TSourceKind::Walk && !reader.FDescriptor.Path.empty() &&
      ::statvfs(reader.FDescriptor.Path.c_str(), &st) == 0) {
    d.hastotalandfreespace = true;
    // statvfs counts in units of f_frsize. Widening before the multiplication keeps large volumes
    // from overflowing where the counts are 32 bits wide.
    d.totalspace = uint64_t(st.f_blocks) * st.f_frsize;
    d.freespace = uint64_t(st.f_bavail) * st.f_frsize;
    // f_bavail leaves out blocks kept for privileged users, f_bfree counts them. With 1000 blocks,
    // 300 free and 250 available, free is 250 blocks, reserved 50 and used 750, the reserved ones
    // included. The min calls keep the unsigned subtractions from wrapping.
    d.reservedspace = uint64_t(st.f_bfree - std::min(st.f_bfree, st.f_bavail)) * st.f_frsize;
    d.usedspace = d.totalspace - std::min(d.totalspace, d.freespace);
  }
  return d;
}

TExportSources ExportSourcesOf(TfrmQuarnelMain& w, bool treeView, bool selectedOnly) {
  TExportSources s;
  for (size_t i = 0; i < w.Readers().size(); ++i) {
    const auto& r = w.Readers()[i];
    // The root pointer is the key by which CapacityOf finds the record again, so a source without
    // a root gets no entry.
    if (r && r->MFTRoot) s.Capacities.emplace_back(r->MFTRoot, SourceCapacity(*r, i < w.DiskSizes().size() ? &w.DiskSizes()[i] : nullptr));
  }
  views::TSelectOptions options;
  // RunCsvExport walks a selected folder with its level, so an item selected below it as well
  // would be written twice.
  options.SkipUnderListed = true;
  // With selectedOnly but nothing selected, the selection lists stay empty, and RunCsvExport then
  // writes the whole view.
  const views::TSelectedPaths selected =
      selectedOnly ? w.GetSelectedPaths(options, false, treeView ? w.vst : w.vstFiles) : views::TSelectedPaths{};
  if (treeView) {
    s.Tree = &w.FolderTree().Model();
    for (const views::TSelectedPath& p : selected)
      if (p.Node) s.SelectedNodes.push_back(p.Node);
  } else {
    s.FileRows = w.FileList().Model().Rows();
    for (const views::TSelectedPath& p : selected)
      if (p.Record) s.SelectedRows.push_back(p.Record);
  }
  return s;
}

std::vector<TFileTypeRow> FileTypeRowsOf(TfrmQuarnelMain& w) {
  views::TExtListModel& model = w.FileTypeList().Model();
  views::TFileAssociationDetails& fass = w.FileTypes();
  // Every name is looked up in one go before the rows are written.
  bool queued = false;
  for (const views::TExtNodeData& row : model.Rows()) {
    const QString ext = row.Ext.toUpper();
    // Lookup goes by the upper-case form, so "txt" and "TXT" count as one extension, and those
    // already known are not queued again.
    if (IsValidExtension(ext) && fass.IndexOf(ext) < 0) {
      fass.AddExtension(ext);
      queued = true;
    }
  }
  if (queued) fass.GetFileIconsAndDescriptions();
  const bool byAllocated = model.SortColumn() == views::extAllocated;
  std::vector<TFileTypeRow> rows;
  rows.reserve(model.Rows().size());
  for (const views::TExtNodeData& row : model.Rows()) {
    TFileTypeRow r;
    r.Extension = row.Ext;
    r.TypeName = model.TypeText(row);
    // The percentage follows the list's sort column: allocated share when sorted by allocated
    // size, otherwise share of size.
    r.Percent = byAllocated ? row.PercentAllocated : row.PercentSize;
    r.Size = row.Size;
    r.Allocated = row.Allocated;
    r.Files = row.Count;
    rows.push_back(r);
  }
  return rows;
}

QString AskSaveFile(const QString& title, const QString& startPath, const QString& description,
                    const QString& suffix) {
  // suffix must begin with its dot: ".csv" gives the pattern "*.csv" here and the bare "csv" as
  // the default extension below.
  platform::TFileFilter filter{description.toStdU16String(), {u"*" + suffix.toStdU16String()}};
  const platform::TDialogAnswer a = platform::FileDialogs().SaveFile(
      title.toStdU16String(), platform::Utf16ToUtf8(startPath.toStdU16String()), {filter},
      suffix.mid(1).toStdU16String());
  if (a.status != platform::TDialogAnswer::TStatus::Chosen || a.path.empty()) return {};
  QString path = QString::fromStdU16String(platform::Utf8ToUtf16(a.path));
  // "report" becomes "report.csv", while "report.txt" keeps the extension the user typed.
  if (QFileInfo(path).suffix().isEmpty()) path += suffix;
  return path;
}

bool MayReplace(TfrmQuarnelMain& w, const QString& fileName) {
  // The question is asked only when the file exists, and any answer but Yes counts as a refusal.
  return !QFileInfo::exists(fileName) ||
         w.MessageDlg(Translate("The file already exists. Do you want to replace it?") + u'\n' + fileName,
                      app::TMsgDlgType::mtWarning, app::mbYes | app::mbNo) == app::mrYes;
}

QString SaveImageWhole(const QImage& image, const QString& fileName) {
  // The PNG is encoded in memory first, so an encoder error returns before a folder or file is
  // touched.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) return Translate("The image could not be made:") + u' ' + writer.errorString();
  const std::string path = platform::Utf16ToUtf8(fileName.toStdU16String());
  platform::CreateParentFolders(path);  // a failure shows as the file's own
  platform::TOutputFile file(path);
  file.Write(std::string_view(buffer.data().constData(), size_t(buffer.data().size())));
  // Commit's result stands for the writing too; its failure is what the caller gets as text.
  return file.Commit() ? QString() : QString::fromStdString(file.Error());
}

namespace {

QString Path(const engine::TMFT_RECORD& r) {
  const std::u16string p = engine::GetRecordPath(r);
  return QString::fromUtf16(p.data(), qsizetype(p.size()));
}

struct TListing {
  TfrmQuarnelMain& W;
  QString Text;

  void Line(const views::TTreeNode* n, bool treeView) {
    if (!n || !n->Data.MFTRec) return;
    const engine::TMFT_RECORD& r = *n->Data.MFTRec;
    QString what;
    if (n->Data.IsFileNode) {
      const int32_t count = r.ThisFolderNumFiles();
      // The three-argument arg replaces all markers in one pass, so a "%1" inside a folder's path
      // stays as it is. A count of 1 picks "file in", 0 or 3 "files in".
      what = QStringLiteral("[%1 %2 %3]")
                 .arg(QLocale().toString(qlonglong(count)),
                      count == 1 ? Translate("file in") : Translate("files in"), Path(r));
    } else if (!treeView || r.IsFolder()) {
      what = Path(r);
    } else {
      what = QString::fromUtf16(r.Name().data(), qsizetype(r.Name().size()));
    }
    // Only the size goes through arg, right-aligned in 20 columns; names are appended, so percent
    // signs in them do no harm. The indent is two spaces at depth 0 and eight at depth 3.
    Text += QStringLiteral("%1").arg(W.FormatSize(r.SubFoldersTotSize), 20) +
            QString(2 * (std::max(0, n->Data.Depth) + 1), u' ') + what + QStringLiteral("\r\n");
  }
  void RowLine(const engine::TMFT_RECORD& r) {
    Text += QStringLiteral("%1").arg(W.FormatSize(r.SubFoldersTotSize), 20) + QStringLiteral("  ") + Path(r) +
            QStringLiteral("\r\n");
  }
  void Subtree(const views::TTreeNode* n) {
    if (!n) return;
    Line(n, true);
    // A collapsed folder, or one whose children were never made, gives just its own line.
    if (!n->Expanded || !n->KidsMade || n->Kids.empty()) return;
    std::vector<views::TTreeNode*> kids = n->Kids;
    // A file group's summary line is left out; its files are listed expanded or not.
    if (kids.front()->Data.IsFileNode) {
      views::TTreeNode* group = kids.front();
      if (!group->KidsMade) return;
      kids = group->Kids;
    }
    for (const views::TTreeNode* k : kids) {
      if (k->Data.MFTRec && k->Data.MFTRec->IsFolder())
        Subtree(k);
      else
        Line(k, true);
    }
  }
};

}  // namespace

QString VisibleListing(TfrmQuarnelMain& w, bool treeView) {
  TListing listing{w, {}};
  views::TSelectOptions options;
  options.SkipUnderListed = true;
  const views::TSelectedPaths selected = w.GetSelectedPaths(options, false, treeView ? w.vst : w.vstFiles);
  if (treeView) {
    if (!selected.empty()) {
      for (const views::TSelectedPath& p : selected) {
        if (!p.Node) continue;
        // A selected folder brings its open levels along; a selected file is one line with its
        // bare name.
        if (p.Node->Data.MFTRec && p.Node->Data.MFTRec->IsFolder())
          listing.Subtree(p.Node);
        else
          listing.Line(p.Node, true);
      }
    } else {
      const auto& tops = w.FolderTree().Model().InvisibleRoot()->Kids;
      if (!tops.empty()) listing.Subtree(tops.front());
    }
  } else {
    if (!selected.empty()) {
      for (const views::TSelectedPath& p : selected)
        if (p.Record) listing.RowLine(*p.Record);
    } else {
      for (const engine::TMFT_RECORD* r : w.FileList().Model().Rows())
        if (r) listing.RowLine(*r);
    }
  }
  return listing.Text;
}

}  // namespace quarnel::mainwindow
