// The file view's place in the window: the build of its list from the results, the search
// inputs and their debounce timer, the header rule and the status texts.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "mainwindow/FilterErrors.h"
#include "mainwindow/ColorMath.h"
#include "mainwindow/LocalTime.h"
#include "mainwindow/SearchHistory.h"
#include "mainwindow/TDuplicateSearch.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Theme.h"
#include "mainwindow/Translate.h"
#include "mainwindow/WidgetHelpers.h"
#include "platform/DebugLog.h"
#include "views/TFileAssociationDetails.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

// Rows shown while a build still runs: more than a screen holds.
constexpr size_t kEarlyRows = 200;

// Actions whose code is not there yet stay disabled.
void EnableBuilt(QAction* a, bool on) {
  // A pending action is left alone in both directions, so a call with false does not touch it
  // either. A null action is accepted.
  if (a && !a->property("pending").toBool()) a->setEnabled(on);
}

// The Down key in a search or filter box opens its history.
class TDownOpensHistory : public QObject {
public:
  // The combo is only referred to, not owned. The parent is the edit box being watched, so the
  // filter goes away with it.
  TDownOpensHistory(QComboBox* combo, QObject* parent) : QObject(parent), FCombo(combo) {}

protected:
  // Only a plain Down is taken, and returning true keeps it from the edit box. Shift+Down, for
  // example, passes through unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
      FCombo->setFocus();
      FCombo->showPopup();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QComboBox* FCombo;
};

}  // namespace

// Relies on CreateFilesPage having put a TFileListView into vstFiles; the cast does not check it.
views::TFileListView& TfrmQuarnelMain::FileList() const {
  return *static_cast<views::TFileListView*>(vstFiles);
}

// Runs after the widgets and timers exist, and after the folder tree's display routines are filled
// in, because those are copied here by value.
void TfrmQuarnelMain::SetupFileList() {
  views::TFileListView& list = FileList();
  views::TFileListModel& model = list.Model();
  // The folder tree's display routines, with the shared type icons.
  views::TTreeDisplay& d = model.Display;
  d = FolderTree().Model().Display;
  // Unlike the copied routines, this one looks up the folder tree's callback at each call, so it
  // also finds one that is set or replaced later.
  d.FileTypeIcon = [this](const QString& ext) -> QIcon {
    if (FolderTree().Model().Display.FileTypeIcon) return FolderTree().Model().Display.FileTypeIcon(ext);
    return {};
  };
  d.Refresh = [this](views::TTreeDisplay& display) {
    display.TreeDecimals = TreeDecimals;
    display.TreeAltRowColors = TreeAltRowColors;
    display.DarkThemeActive = DarkThemeActive;
    display.CurrentPPI = CurrentPPI;
  };
  list.SetRowHeight(TreeRowHeight);
  // The model is where the sort order is kept: BuildFileList reads column and direction back from
  // it.
  model.SetSortState(StartSortOrders.Files.Column,
                     StartSortOrders.Files.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  list.ShowSortIndicator();

  FGet100Slices = new QTimer(this);
  FGet100Slices->setObjectName(QStringLiteral("timGet100Slices"));
  // An interval of zero fires whenever the event loop has dealt with its waiting events. The
  // window therefore stays responsive between slices, and the timer repeats until it is stopped.
  FGet100Slices->setInterval(0);
  connect(FGet100Slices, &QTimer::timeout, this, [this] { Guarded([this] { Get100Slice(); }); });

  connect(timFilter, &QTimer::timeout, this, [this] { Guarded([this] { timFilterTimer(); }); });
  // Every search input leads to the same handler, which only restarts the debounce timer.
  // Switching between the two radio buttons sends two toggles but still gives one search.
  const auto change = [this] { Guarded([this] { edFileSearchChange(); }); };
  connect(edFileSearch, &QLineEdit::textChanged, this, change);
  connect(rbMatchFilename, &QRadioButton::toggled, this, change);
  connect(rbMatchPath, &QRadioButton::toggled, this, change);
  connect(cbMaxFiles, &QComboBox::currentIndexChanged, this, change);
  connect(cbShowFolders, &QCheckBox::toggled, this, change);
  connect(cbDupsOnly, &QCheckBox::toggled, this, change);
  SetupDuplicates();
  connect(btnClear, &QPushButton::clicked, this, [this] { Guarded([this] { btnClearClick(); }); });
  connect(PageControl1, &QTabWidget::currentChanged, this,
          [this] { Guarded([this] { PageControl1Change(); }); });
  connect(&list, &views::TFileListView::HeaderClicked, this,
          [this](int c) { Guarded([&] { vstFilesHeaderClick(c); }); });
  connect(&list, &views::TFileListView::HotPathChanged, this,
          [this](const QString& path) { sbFilesPanels[1]->setText(path); });
  connect(&list, &views::TFileListView::TypedText, this, [this](const QString& text) {
    Guarded([&] {
      if (!panSearch->isEnabled()) return;
      // Typing in the list continues the search text. Setting it emits textChanged, which starts
      // the search like typing in the box does.
      edFileSearch->setText(edFileSearch->text() + text);
      edFileSearch->setFocus();
      // Drops any selection and puts the cursor at the end, so the next key adds to the text
      // instead of replacing it.
      edFileSearch->deselect();
      edFileSearch->end(false);
    });
  });
  connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { Guarded([this] { UpdateFileSelectionSummary(); }); });
  connect(list.selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { Guarded([this] { UpdateFileSelectionSummary(); }); });

  for (auto [edit, combo] :
       {std::pair{edFileSearch, cbFileSearch}, std::pair{edFilterInclude, cbFilterInclude},
        std::pair{edFilterExclude, cbFilterExclude}}) {
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, combo] {
      Guarded([&] {
        const QString normal = RememberSearchText(combo, edit->text());
        // The text is written back only when its remembered form differs, because setText would
        // move the cursor and clear the undo history for nothing.
        if (normal != edit->text()) edit->setText(normal);
      });
    });
    edit->installEventFilter(new TDownOpensHistory(combo, edit));
    // activated comes from the user's choice only, so moving entries around in the combo by code
    // does not call the handler.
    connect(combo, &QComboBox::activated, this,
            [this, edit, combo](int index) { Guarded([&] { cbFileSearchChange(edit, combo, index); }); });
  }

  // The results going away take the list with them, and a build reading them stops first.
  ScanHooks.ClearViews = [this, previous = ScanHooks.ClearViews] {
    if (previous) previous();
    DropFileList();
    // The noted order belongs to the results going away. Cleared, it makes the next build sort the
    // new results instead of taking them as sorted.
    LastSortMethod = nullptr;
  };
}

void TfrmQuarnelMain::cbFileSearchChange(QLineEdit* edit, QComboBox* combo, int index) {
  if (!edit->isEnabled() || index < 0 || index >= combo->count()) return;
  // An item whose data is 1 is the command that empties the history, not a search text.
  if (combo->itemData(index).toInt() == 1) {
    ResetSearchHistory(combo);
    if (SaveSettings) SaveSettings();
    return;
  }
  // The text is fetched before the move, because afterwards the index may name another entry.
  const QString text = combo->itemText(index);
  MoveSearchTextToTop(combo, index);
  if (SaveSettings) SaveSettings();
  edit->setText(text);
  edit->setFocus();
}

// Undoes whatever stage a build has reached and can be called with none running: cursor, painting
// and the Scan action are restored only if their flags say so. Clearing Got100Files makes the next
// visit to the page build the list again.
void TfrmQuarnelMain::DropFileList() {
  if (FDuplicates) FDuplicates->Drop();
  FGet100Slices->stop();
  FGet100.reset();
  // Qt stacks override cursors, so each set needs exactly one restore. The flag keeps DropFileList
  // and FinishGet100 from both doing it.
  if (FGet100Cursor) {
    QApplication::restoreOverrideCursor();
    FGet100Cursor = false;
  }
  if (Get100Busy) {
    Get100Busy = false;
    vstFiles->setUpdatesEnabled(true);
    EnableBuilt(actScan, true);
  }
  CancelGet100 = false;
  Got100Files = false;
  TotFilesNum = 0;
  TotFilesSize = TotFilesAlloc = 0;
  FileList().Model().Clear();
  ShowFileListTotals();
  UpdateFileSelectionSummary();
}

void TfrmQuarnelMain::GetLargesFiles() {
  // The tree tag must be 1 before files are listed; timFilterTimer sets it itself just before it
  // calls here.
  if (ScanInProgress || !FTreeLoading || FTreeLoading->TreeTag != 1) return;
  // A build asked for while one runs replaces it.
  if (Get100Busy) DropFileList();
  // A search that cannot mean what it says lists nothing and says why.
  if (!ReportFilterError(edFileSearch, sbFilesPanels[2])) {
    FileList().Model().Clear();
    TotFilesNum = 0;
    TotFilesSize = TotFilesAlloc = 0;
    // A refused search counts as a finished list. Otherwise edFileSearchChange would ignore the
    // user's correction, and each visit to the page would try the same text again.
    Got100Files = true;
    UpdateFileSelectionSummary();
    return;
  }

  CancelGet100 = false;
  // Marked busy before the duplicate search, because that may take over without an FGet100
  // existing yet.
  Get100Busy = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FGet100Cursor = true;

  // The rows may show groups that the grouping is about to replace.
  FileList().Model().Clear();
  sbFilesPanels[2]->setText(Translate("Searching..."));
  // On true the list is not built here, and the busy flag and wait cursor stay set.
  if (FindDuplicates()) return;
  BuildFileList();
}

// Expects GetLargesFiles to have set the busy flag and the cursor. It prepares the query, sorts
// the readers and starts the slice timer; the rows themselves are gathered in Get100Slice.
void TfrmQuarnelMain::BuildFileList() {
  const int64_t limit = cbMaxFiles->currentData().toLongLong();
  views::TFileListView& list = FileList();
  views::TFileListModel& model = list.Model();
  engine::TFileListQuery query;
  query.SearchText = edFileSearch->text().toStdU16String();
  // The leading space makes this a term of its own: "*.iso" is searched as "*.iso =dup". The edit
  // box keeps what the user typed.
  if (cbDupsOnly->isChecked() && cbDupsOnly->isEnabled()) query.SearchText += u" =dup";
  query.MatchEntirePath = rbMatchPath->isChecked();
  query.ShowFolders = cbShowFolders->isChecked();
  query.RowLimit = limit;
  query.Order = engine::FileListMergeOrder(model.SortColumn(), model.SortDirection() == Qt::DescendingOrder);

  sbFilesPanels[2]->setText(Translate("Searching..."));
  actScan->setEnabled(false);
  model.Clear();
  list.setUpdatesEnabled(false);

  // Plain pointers without ownership. The readers must outlive the build, which is why the
  // ClearViews hook drops it.
  std::vector<engine::TNTFS_FILES*> readers;
  readers.reserve(m.size());
  for (const auto& r : m) readers.push_back(r.get());
  // Once per order: a search with the same order only merges again.
  engine::SortScanResults(readers, query.Order.Compare, LastSortMethod);
  FGet100 = std::make_unique<engine::TFileListBuild>(readers, query);
  filters = FGet100->Filters;
  filterschanged = true;
  FGet100Slices->start();
}

void TfrmQuarnelMain::Get100Slice() {
  if (!FGet100) {
    FGet100Slices->stop();
    return;
  }
  // Cancelling does not leave at once: the build still steps and, once it reports its end, goes
  // through FinishGet100 like any other.
  if (CancelGet100) FGet100->Cancel();
  // At least one record per tick, since a slice size of zero or less would not move the build
  // forward.
  if (FGet100->Step(std::max<int64_t>(1, FileListSliceRecords))) {
    FinishGet100();
    return;
  }
  // The first rows show as soon as they are found; the rest come with the finished list.
  views::TFileListView& list = FileList();
  // Happens once per build, as the model has rows afterwards. With 50 rows found all 50 are shown,
  // with 5000 only the first 200. They are copied, so the build keeps its own for the full list.
  if (list.Model().rowCount() == 0 && !FGet100->Rows.empty()) {
    const size_t first = std::min<size_t>(FGet100->Rows.size(), kEarlyRows);
    list.Model().SetDriveTotals(rootmftmulti.SubFoldersTotSize, rootmftmulti.SubFoldersTotSizeAlloc);
    list.Model().SetRows({FGet100->Rows.begin(), FGet100->Rows.begin() + ptrdiff_t(first)});
    list.setUpdatesEnabled(true);
  }
}

void TfrmQuarnelMain::FinishGet100() {
  FGet100Slices->stop();
  // Taken out of the member first, so FGet100 is already empty while the results are handed over;
  // the build is freed on return.
  std::unique_ptr<engine::TFileListBuild> build = std::move(FGet100);
  views::TFileListView& list = FileList();
  list.Model().SetDriveTotals(rootmftmulti.SubFoldersTotSize, rootmftmulti.SubFoldersTotSizeAlloc);
  // Counted before the rows are moved away below, and capped because the field is an int.
  TotFilesNum = int(std::min<size_t>(build->Rows.size(), size_t(std::numeric_limits<int>::max())));
  TotFilesSize = build->TotSize;
  TotFilesAlloc = build->TotAlloc;
  list.Model().SetRows(std::move(build->Rows));
  ShowFileListTotals();
  list.setUpdatesEnabled(true);
  Got100Files = true;
  if (FGet100Cursor) {
    QApplication::restoreOverrideCursor();
    FGet100Cursor = false;
  }
  EnableBuilt(actScan, true);
  UpdateFileSelectionSummary();
  CancelGet100 = false;
  Get100Busy = false;
}

void TfrmQuarnelMain::edFileSearchChange() {
  // A tag of 1 on the box mutes the handler while it is set. Below, changes are also ignored until
  // a list exists or is being built, since the first build reads the inputs anyway.
  if (edFileSearch->property("tag").toInt() == 1) return;
  if (panSearch->isEnabled() && (Got100Files || Get100Busy)) timFilter->start();
}

void TfrmQuarnelMain::timFilterTimer() {
  if (Get100Busy) {
    // The next tick retries once the running build has stopped.
    CancelGet100 = true;
    return;
  }
  if (!Got100Files) {
    timFilter->stop();
    return;
  }
  timFilter->stop();
  // A header click shortens the interval to 1 ms; this brings back the debounce for typing.
  timFilter->setInterval(500);
  if (FTreeLoading) FTreeLoading->TreeTag = 1;
  GetLargesFiles();
}

void TfrmQuarnelMain::vstFilesHeaderClick(int column) {
  views::TFileListView& list = FileList();
  views::TFileListModel& model = list.Model();
  if (column < 0 || column >= engine::kFileColumnCount) return;
  Qt::SortOrder order;
  // A click on the current column turns its direction round. A new column starts with the
  // direction that suits it, as FileColumnFirstClickDescending says.
  if (column == model.SortColumn())
    order = model.SortDirection() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  else
    order = engine::FileColumnFirstClickDescending(column) ? Qt::DescendingOrder : Qt::AscendingOrder;
  model.SetSortState(column, order);
  list.ShowSortIndicator();
  TintSortColumn(vstFiles);
  // A limited list holds only the first rows of the old order: the 1000 largest files are not the
  // first 1000 by name. It has to be searched again, while a list without a limit has all rows and
  // is sorted in place below.
  if (cbMaxFiles->currentData().toLongLong() != 0 || Get100Busy) {
    timFilter->setInterval(1);
    timFilter->start();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  model.sort(column, order);
  list.viewport()->update();
}

void TfrmQuarnelMain::PageControl1Change() {
  if (PageControl1->currentWidget() != tsFiles) return;
  // The list is built on the first visit to the page; later visits find it finished or under way
  // and leave it.
  if (!Got100Files && !Get100Busy) GetLargesFiles();
  edFileSearch->setFocus();
  SetFileSearchHeightAll();
}

void TfrmQuarnelMain::btnClearClick() {
  // Clearing emits textChanged if there was text, so the full list returns through the debounce
  // timer.
  edFileSearch->clear();
  edFileSearch->setFocus();
}

void TfrmQuarnelMain::ShowFileListTotals() {
  // With no files the panel is emptied, which also removes a leftover "Searching..." text.
  if (TotFilesNum == 0) {
    sbFilesPanels[2]->clear();
    return;
  }
  // All values go in with one arg() call, so a percent sign inside one is not taken for a marker.
  // In an English locale 1234 files begin as "(1,234 files".
  sbFilesPanels[2]->setText(QStringLiteral("(%1 %2  %3: %4  %5: %6)")
                                .arg(QLocale().toString(qlonglong(TotFilesNum)), Translate("files"),
                                     Translate("Total Size"), FormatSize(TotFilesSize),
                                     Translate("Allocated"), FormatSize(TotFilesAlloc)));
}

void TfrmQuarnelMain::UpdateFileSelectionSummary() {
  uint64_t size = 0, alloc = 0;
  int64_t count = 0;
  for (const engine::TMFT_RECORD* r : FileList().SelectedRecords()) {
    // Deleted records stay in the list but do not count: three selected rows with one of them
    // deleted show as 2. If only deleted ones are selected, the panel is cleared.
    if (r->Deleted) continue;
    ++count;
    size += r->SubFoldersTotSize;
    alloc += r->SubFoldersTotSizeAlloc;
  }
  if (count == 0) {
    sbFilesPanels[0]->clear();
    return;
  }
  sbFilesPanels[0]->setText(QStringLiteral("%1: %2  %3: %4  %5: %6")
                                .arg(Translate("Selected Files"), QLocale().toString(qlonglong(count)),
                                     Translate("Total Size"), FormatSize(size), Translate("Allocated"),
                                     FormatSize(alloc)));
}

}  // namespace quarnel::mainwindow
