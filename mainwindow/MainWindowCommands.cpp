// The commands on the selected items of the folder tree and the file view: open, explore,
// terminal, copy, cut, copy path, delete, properties, new instance, expand all and the double
// click. Everything reaches the disk through the shell layer (commands/shell); nothing here
// changes the views: a deletion shows there only once the folders are watched.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QMimeData>
#include <QTabWidget>
#include <algorithm>

#include "commands/shell/TDesktopShell.h"
#include "commands/shell/TProgramLauncher.h"
#include "mainwindow/TContextMenu.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/shell/ShellPaths.h"
#include "platform/text/Utf.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

// The bytes that the terminal, the properties window and the clipboard get. Paths are held as
// UTF-16 and converted only at this last step.
std::string BytesOf(const QString& path) { return platform::Utf16ToUtf8(path.toStdU16String()); }

// The folder part of a path: up to and including its last separator.
QString ExtractFilePath(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

QStringList PathsOf(const views::TSelectedPaths& list) {
  QStringList out;
  for (const auto& e : list) out << e.Path;
  return out;
}

// The scan's day number as local time in ISO form. With t = 25570.5 the difference to 25569 (1
// January 1970) is 1.5 days, or 129600000 ms, which is noon UTC on 2 January 1970 before the shift
// to local time.
QString DateText(engine::TDateTime t) {
  // Zero or less counts as no date: the properties box then shows the label with nothing after it.
  if (t <= 0) return {};
  // Day numbers count from 30 December 1899.
  const qint64 ms = qint64((t - 25569.0) * 86400000.0);
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().toString(Qt::ISODate);
}

}  // namespace

void TfrmQuarnelMain::WireSelectionCommands() {
  // Takes members without parameters. The member pointer is captured by value because the
  // connection outlives this call, and Guarded wraps the run so that an exception does not escape
  // into Qt's signal code.
  const auto wire = [this](QAction* a, auto member) {
    // Setting an invalid QVariant removes the dynamic property from the action.
    a->setProperty("pending", QVariant());
    connect(a, &QAction::triggered, this, [this, member] { Guarded([&] { (this->*member)(); }); });
  };
  wire(actOpen, &TfrmQuarnelMain::actOpenExecute);
  wire(actExplorerHere, &TfrmQuarnelMain::actExplorerHereExecute);
  wire(actCommandPromptHere, &TfrmQuarnelMain::actCommandPromptHereExecute);
  wire(actCopyPath, &TfrmQuarnelMain::actCopyPathExecute);
  wire(actCopy, &TfrmQuarnelMain::actCopyExecute);
  wire(actCut, &TfrmQuarnelMain::actCutExecute);
  wire(actProperties, &TfrmQuarnelMain::actPropertiesExecute);
  wire(actExpandAll, &TfrmQuarnelMain::actExpandAllExecute);
  wire(NewInstance1, &TfrmQuarnelMain::NewInstance1Click);
  // Both delete actions share DeleteSelection, which takes an argument, so they cannot go through
  // wire and repeat its two steps here.
  for (QAction* a : {actDeleteRecycle, actDeleteNoRecycle}) a->setProperty("pending", QVariant());
  connect(actDeleteRecycle, &QAction::triggered, this,
          [this] { Guarded([this] { DeleteSelection(true); }); });
  connect(actDeleteNoRecycle, &QAction::triggered, this,
          [this] { Guarded([this] { DeleteSelection(false); }); });
  // These work on whatever is selected (nothing selected: nothing happens); the others wait
  // for a scan's results.
  for (QAction* a : {actOpen, actProperties, NewInstance1}) a->setEnabled(true);

  // The clicked index is dropped: vstDblClick works from the selection of the view it is given.
  connect(vst, &QTreeView::doubleClicked, this, [this] { Guarded([this] { vstDblClick(vst); }); });
  connect(vstFiles, &QTreeView::doubleClicked, this, [this] { Guarded([this] { vstDblClick(vstFiles); }); });
  WireContextMenus();
}

// The path to hand to the desktop for a path as the views show it. If the conversion fails, the
// path comes back unchanged, so callers need no error branch.
QString TfrmQuarnelMain::ShellPathOf(const QString& path) const {
  const platform::TShellPathResult r = platform::ToShellPath(
      PortableDevicesAvailable ? &platform::PortableDevices() : nullptr, path.toStdU16String());
  return r.ok() ? QString::fromStdU16String(r.path) : path;
}

// The common source of what a command acts on. The options are taken by value, so adding LongPath
// below does not alter the caller's copy.
views::TSelectedPaths TfrmQuarnelMain::GetSelectedPaths(views::TSelectOptions options, bool longPaths,
                                                        QTreeView* view) {
  // Without a view given, the page in front decides: the tree on its own page, the file view on
  // any other.
  if (!view) view = PageControl1->currentWidget() == tsTree ? vst : vstFiles;
  if (longPaths) options.LongPath = [this](const QString& p) { return ShellPathOf(p); };
  if (view == vst) return views::GetSelectedPaths(FolderTree(), options);
  if (view == vstFiles) return views::GetSelectedPaths(FileList(), options);
  // A view that is neither of the two counts as nothing selected, and callers return on an empty
  // list.
  return {};
}

// Up to five items pass without a question. Six ask, for example, "You are about to open 6 files.
// Are you sure?". The phrase arrives in English, marked for translation by the caller, and is
// translated here; any answer but Yes stops the command.
bool TfrmQuarnelMain::ConfirmMany(int count, const char* whatPhrase) {
  if (count <= 5) return true;
  const QString text =
      Translate("You are about to open") + u' ' + QString::number(count) + u' ' + Translate(whatPhrase);
  return MessageDlg(text, app::TMsgDlgType::mtConfirmation, app::mbYes | app::mbNo) == app::mrYes;
}

// Built anew for each deletion, so the protected roots are those of the sources in the tree at
// that moment. Top nodes without a record add none.
commands::TShellContext TfrmQuarnelMain::ShellContext() {
  commands::TShellContext c;
  c.owner = this;
  c.Translate = [](const char* english) { return Translate(english); };
  // Each source's root as shown at the top of the tree.
  for (const views::TTreeNode* n : FolderTree().Model().InvisibleRoot()->Kids)
    if (n->Data.MFTRec)
      c.protectedRoots.push_back(platform::Utf16ToUtf8(engine::GetRecordPath(*n->Data.MFTRec)));
  return c;
}

void TfrmQuarnelMain::actOpenExecute() {
  const views::TSelectedPaths list = GetSelectedPaths({});
  // The refusal comes before the question, so nobody confirms a count of items that are then
  // turned down.
  if (list.empty() || RefuseOffDisk(PathsOf(list))) return;
  if (!ConfirmMany(int(list.size()), QUARNEL_TR_NOOP("files. Are you sure?"))) return;
  for (const auto& e : list) {
    QString directory;
    // A file starts with its parent folder as the working directory. For a folder, or a file
    // without a parent record, the directory stays empty.
    if (!e.Record->IsFolder() && e.Record->ParentMFTRec)
      directory = ShellPathOf(QString::fromStdU16String(engine::GetRecordPath(*e.Record->ParentMFTRec)));
    commands::ShellExecuteUnelevated(ShellPathOf(e.Path), {}, directory, QStringLiteral("open"));
  }
}

void TfrmQuarnelMain::actExplorerHereExecute() {
  // Needed although a disabled action does not trigger: vstDblClick calls this method directly.
  if (!actExplorerHere->isEnabled()) return;
  views::TSelectOptions folderMode;
  folderMode.ParentOfFiles = true;
  // Two readings of one selection: folders has the windows to open, with a file standing for its
  // parent, and items has what may be highlighted in them.
  const views::TSelectedPaths folders = GetSelectedPaths(folderMode);
  const views::TSelectedPaths items = GetSelectedPaths({});
  if (folders.empty() || RefuseOffDisk(PathsOf(items))) return;
  if (!ConfirmMany(int(folders.size()), QUARNEL_TR_NOOP("file manager windows. Are you sure?"))) return;
  for (const auto& f : folders) {
    // The root already ends in a separator and must not get a second one, or no item would match
    // it.
    const QString withSeparator = f.Path.endsWith(u'/') ? f.Path : f.Path + u'/';
    const QString d = ShellPathOf(f.Path);
    // Finds the first selected item lying directly in this folder: "/home/a/x.txt" has the folder
    // part "/home/a/", which matches the folder "/home/a". Further selected items of the same
    // folder are not highlighted. A selected folder "/home/a" has the part "/home/", so it does
    // not match itself and is opened below.
    const auto target = std::find_if(items.begin(), items.end(), [&](const views::TSelectedPath& i) {
      const QString folderPart = ExtractFilePath(i.Path);
      return folderPart == withSeparator || folderPart == f.Path;
    });
    if (target != items.end() &&
        commands::OpenFolderAndSelectItem(ShellPathOf(target->Path),
                                          FileManagerBus ? *FileManagerBus : QDBusConnection::sessionBus()))
      continue;
    // No file manager took it: the folder opens in the default application.
    commands::ShellExecuteUnelevated(d, {}, d, QStringLiteral("open"));
  }
}

void TfrmQuarnelMain::actCommandPromptHereExecute() {
  if (!actCommandPromptHere->isEnabled()) return;
  views::TSelectOptions folderMode;
  folderMode.ParentOfFiles = true;
  const views::TSelectedPaths list = GetSelectedPaths(folderMode);
  if (list.empty() || RefuseOffDisk(PathsOf(list))) return;
  // The count is that of the folders, since each one gets its own terminal.
  if (!ConfirmMany(int(list.size()), QUARNEL_TR_NOOP("terminal windows. Are you sure?"))) return;
  for (const auto& e : list) platform::Shell().OpenTerminal(BytesOf(ShellPathOf(e.Path)));
}

// There is no check for items off the disk, unlike in the other clipboard commands: this puts only
// text on the clipboard and uses the path as shown, not the shell's form.
void TfrmQuarnelMain::actCopyPathExecute() {
  if (!actCopyPath->isEnabled()) return;
  const views::TSelectedPaths list = GetSelectedPaths({});
  if (list.empty()) return;
  // The names' own bytes: a name that is not valid UTF-8 is not turned into other characters.
  std::string bytes;
  for (const auto& e : list) bytes += BytesOf(e.Path) + '\n';
  // A single path loses its newline, while several keep one after each, the last included: "/a"
  // alone, but "/a\n/b\n" for two.
  if (list.size() == 1) bytes.pop_back();
  auto* data = new QMimeData;
  const QByteArray text = QByteArray::fromStdString(bytes);
  // Decoding replaces invalid bytes, so text that does not survive the round trip is not valid
  // UTF-8. A lone byte FF would come back as EF BF BD. Such text is set as raw data instead.
  if (QString::fromUtf8(text).toUtf8() == text)
    data->setText(QString::fromUtf8(text));
  else
    data->setData(QStringLiteral("text/plain"), text);
  // The clipboard takes ownership of the data, so it must not be deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

// Copy and cut share these checks and differ only in the flag passed on.
void TfrmQuarnelMain::CopyOrCut(bool cut) {
  const views::TSelectedPaths list = GetSelectedPaths({});
  if (list.empty()) return;
  const QStringList paths = PathsOf(list);
  if (RefuseOffDisk(paths)) return;
  commands::PutFilesOnClipboard(paths, cut);
}

void TfrmQuarnelMain::DeleteSelection(bool recycle) {
  const views::TSelectedPaths list = GetSelectedPaths({});
  if (list.empty() || RefuseOffDisk(PathsOf(list))) return;
  // The shell layer asks first and reports what could not be deleted.
  commands::DeleteFiles(PathsOf(list), recycle, true, false, ShellContext());
}

void TfrmQuarnelMain::actPropertiesExecute() {
  const views::TSelectedPaths list = GetSelectedPaths({}, true);
  if (list.empty()) return;
  std::vector<std::string> paths;
  for (const auto& e : list) paths.push_back(BytesOf(e.Path));
  // The file manager is asked only when the items are on disk; if it is not asked or does not
  // succeed, the message box below takes over.
  if (PlaceOfSelection(PathsOf(list)) == TItemPlace::OnDisk && platform::Shell().ShowProperties(paths).ok) return;
  // No file manager shows them: what the scan knows of the items.
  QStringList lines;
  const auto line = [&](const char* label, const QString& value) {
    lines << Translate(label) + QStringLiteral(": ") + value;
  };
  if (list.size() == 1) {
    const engine::TMFT_RECORD& r = *list.front().Record;
    lines << list.front().Path;
    line(QUARNEL_TR_NOOP("Size"), FormatSize(views::TFolderTreeModel::ShownSize(r)));
    line(QUARNEL_TR_NOOP("Allocated"), FormatSize(views::TFolderTreeModel::ShownAllocated(r)));
    line(QUARNEL_TR_NOOP("Modified"), DateText(r.ModifiedDate));
    line(QUARNEL_TR_NOOP("Last access"), DateText(r.LastAccessDate));
    line(QUARNEL_TR_NOOP("Attributes"), GetAttributeLetters(r.DOSAttrib));
  } else {
    // Several items show only their count and the two sums, as dates and attributes have no common
    // value.
    uint64_t size = 0, allocated = 0;
    for (const auto& e : list) {
      size += views::TFolderTreeModel::ShownSize(*e.Record);
      allocated += views::TFolderTreeModel::ShownAllocated(*e.Record);
    }
    lines << QString::number(list.size()) + u' ' + Translate("items");
    line(QUARNEL_TR_NOOP("Size"), FormatSize(size));
    line(QUARNEL_TR_NOOP("Allocated"), FormatSize(allocated));
  }
  const QString text = lines.join(u'\n');
  MessageDlg(text, app::TMsgDlgType::mtInformation, app::mbOK);
}

void TfrmQuarnelMain::actExpandAllExecute() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor gives the cursor back even when ExpandAll throws. Override cursors stack, so
  // each one set needs exactly one restore.
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  FolderTree().ExpandAll();
}

void TfrmQuarnelMain::NewInstance1Click() {
  commands::ProgramLauncher().StartDetached(QCoreApplication::applicationFilePath(), {}, {});
}

// Starts one instance for each selected folder, a file standing for its parent. With nothing
// selected none starts, unlike NewInstance1Click, which starts one without arguments.
void TfrmQuarnelMain::OpenInNewInstance() {
  views::TSelectOptions folderMode;
  folderMode.ParentOfFiles = true;
  for (const auto& e : GetSelectedPaths(folderMode)) {
    // An argument is text: a folder whose name is not valid UTF-8 cannot be handed on.
    if (const auto name = commands::QtFileName(BytesOf(e.Path)))
      commands::ProgramLauncher().StartDetached(QCoreApplication::applicationFilePath(), {*name}, {});
  }
}

void TfrmQuarnelMain::vstDblClick(QTreeView* view) {
  if (!EnableDoubleClickOpen) return;
  engine::PMFT_RECORD record = nullptr;
  if (view == vst) {
    // With several nodes selected, the topmost row decides what the double click does.
    const std::vector<views::TTreeNode*> nodes = views::SelectedNodesInRowOrder(FolderTree().Model());
    if (nodes.empty()) return;
    const views::TTreeNode* n = nodes.front();
    if (!n->Kids.empty() || n->MayHaveKids) return;  // the view's own expand or collapse
    record = n->Data.MFTRec;
  } else if (view == vstFiles) {
    const auto records = FileList().SelectedRecords();
    if (records.empty()) return;
    record = records.front();
  }
  if (!record) return;
  // The record only picks the command, which then acts on the whole selection. A folder without
  // children in the tree does nothing, while one in the file view opens in the file manager.
  if (!record->IsFolder())
    actOpenExecute();
  else if (view == vstFiles)
    actExplorerHereExecute();
}

}  // namespace quarnel::mainwindow
