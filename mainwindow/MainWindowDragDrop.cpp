// Items dragged out of the folder tree and the file view, table dumps and CSV/TSV files dropped
// on the window to be scanned, and the file-manager integration switch.

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "commands/shell/TFileDragData.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/text/PercentEscape.h"
#include "platform/text/Utf.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

// A file URI's path, its bytes decoded losslessly (names need not be UTF-8); empty for any
// other URI.
QString LocalPathOfUri(const QByteArray& uri) {
  QByteArray rest;
  if (uri.startsWith("file:///"))
    rest = uri.mid(7);
  else if (uri.startsWith("file://localhost/"))
    rest = uri.mid(16);
  else
    return {};
  std::string bytes;
  for (qsizetype i = 0; i < rest.size(); ++i) {
    const int hi = i + 2 < rest.size() ? platform::HexDigitValue(char32_t(uchar(rest[i + 1]))) : -1;
    const int lo = i + 2 < rest.size() ? platform::HexDigitValue(char32_t(uchar(rest[i + 2]))) : -1;
    if (rest[i] == '%' && hi >= 0 && lo >= 0) {
      bytes.push_back(char(hi * 16 + lo));
      i += 2;
    } else {
      bytes.push_back(rest[i]);
    }
  }
  return QString::fromStdU16String(platform::Utf8ToUtf16(bytes));
}

}  // namespace

void TfrmQuarnelMain::SetupDragDrop() {
  setAcceptDrops(true);
  auto* target = new QObject(this);
  target->setObjectName(QStringLiteral("dtQuarnel"));
  connect(timDoDragDrop, &QTimer::timeout, this, [this] { Guarded([this] { timDoDragDropTimer(); }); });
  const auto dragging = [this](bool on) { filedragging = on; };
  FolderTree().DragOut = {[this] { return DragDataOf(vst); }, dragging};
  FileList().DragOut = {[this] { return DragDataOf(vstFiles); }, dragging};
  vst->setDragEnabled(EnableDragDrop);
  vstFiles->setDragEnabled(EnableDragDrop);

  connect(actWindowsContextMenu, &QAction::triggered, this,
          [this] { Guarded([this] { actWindowsContextMenuExecute(); }); });
}

QMimeData* TfrmQuarnelMain::DragDataOf(QTreeView* view) {
  if (!EnableDragDrop) return nullptr;
  // The paths are looked up when the receiver asks: files of a group node stand for
  // themselves, deleted items are left out.
  auto* data = new commands::TFileDragData([this, view] {
    QStringList paths;
    for (const views::TSelectedPath& p : GetSelectedPaths({}, false, view)) paths << p.Path;
    return paths;
  });
  return data;
}

QStringList TfrmQuarnelMain::GetFileListFromObj(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasFormat(QStringLiteral("text/uri-list"))) return files;
  for (const QByteArray& line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
    const QByteArray uri = line.trimmed();
    if (uri.isEmpty() || uri.startsWith('#')) continue;
    const QString path = LocalPathOfUri(uri);
    if (!path.isEmpty()) files << path;
  }
  return files;
}

void TfrmQuarnelMain::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that started in one of the views never lands on the window again.
  if (filedragging || event->source() || !event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TfrmQuarnelMain::dragMoveEvent(QDragMoveEvent* event) {
  if (filedragging || event->source()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TfrmQuarnelMain::dropEvent(QDropEvent* event) {
  if (filedragging || event->source()) {
    event->ignore();
    return;
  }
  const QStringList files = GetFileListFromObj(event->mimeData());
  event->acceptProposedAction();
  Guarded([this, &files] {
    if (!files.isEmpty()) DoDragDropFilename(files.first());
  });
}

bool TfrmQuarnelMain::DoDragDropFilename(const QString& fileName) {
  // Only while no scan runs: the button is then enabled and shown (in the window, shown or not).
  if (!btnScan->isEnabled() || !btnScan->isVisibleTo(this) || !FSourceList) return false;
  if (QFileInfo(fileName).isDir()) return false;
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  TSourceEntryKind kind;
  if (suffix == QLatin1String("mft"))
    kind = TSourceEntryKind::DumpFile;
  else if (suffix == QLatin1String("csv") || suffix == QLatin1String("tsv"))
    kind = TSourceEntryKind::CsvFile;
  else
    return false;
  DragDropFilename = fileName;
  FSourceList->Tag = 1;
  cbDrive->setCurrentIndex(FSourceList->FindKind(kind));
  FSourceList->Tag = 0;
  timDoDragDrop->start();
  return true;
}

void TfrmQuarnelMain::timDoDragDropTimer() {
  timDoDragDrop->stop();
  actScanExecute(findChild<QObject*>(QStringLiteral("dtQuarnel"), Qt::FindDirectChildrenOnly));
}

bool TfrmQuarnelMain::RegisterExplorerIntegration(bool doRegister) {
  return FStart.ExplorerIntegration ? FStart.ExplorerIntegration(doRegister) : true;
}

void TfrmQuarnelMain::actWindowsContextMenuExecute() {
  if (!RegisterExplorerIntegration(actWindowsContextMenu->isChecked()))
    MessageDlg(Translate("Updating the file manager integration failed."), app::TMsgDlgType::mtError, app::mbOK);
  if (SaveSettings) SaveSettings();
}

}  // namespace quarnel::mainwindow
