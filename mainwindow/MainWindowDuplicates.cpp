// Duplicate files in the file view: the grouping at the start of a build (on a worker, the
// build going on once it ends), the mode box and "Duplicates only", and the highlighting of
// search matches in the list's names and paths.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>

#include "engine/duplicates/TDuplicateFinder.h"
#include "mainwindow/TDuplicateSearch.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "views/TFileListView.h"

namespace quarnel::mainwindow {

namespace {

std::vector<engine::TNTFS_FILES*> ReaderList(const std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m) {
  std::vector<engine::TNTFS_FILES*> readers;
  readers.reserve(m.size());
  for (const auto& r : m) readers.push_back(r.get());
  return readers;
}

}  // namespace

void TfrmQuarnelMain::SetupDuplicates() {
  FDuplicates = std::make_unique<TDuplicateSearch>(
      TDuplicateSearch::TControls{ProgressBar1, lblStatus, btnScan, btnCancel}, nullptr);
  connect(FDuplicates.get(), &TDuplicateSearch::Ended, this,
          [this](TDuplicateSearch::TEnd end) { Guarded([&] { DuplicatesEnded(int(end)); }); });
  connect(cbDups, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbDupsChange(); }); });
  FileList().Model().HighlightRanges = [this](const engine::TMFT_RECORD& r, int column, const QString& text) {
    return FileCellHighlights(r, column, text);
  };
  UpdateDuplicateColumns();
}

bool TfrmQuarnelMain::IsFindingDuplicates() const { return FDuplicates && FDuplicates->Running(); }

bool TfrmQuarnelMain::FindDuplicates() {
  const int mode = cbDups->currentIndex();
  engine::TNTFS_FILES* first = m.empty() ? nullptr : m[0].get();
  if (!first || mode <= engine::dmNone || mode > engine::dmNameSizeDate ||
      mode == first->DuplicatesLocatedMethod)
    return false;
  // The window stays usable meanwhile: Cancel, the other pages, typing the next search.
  if (FGet100Cursor) QApplication::changeOverrideCursor(Qt::BusyCursor);
  actScan->setEnabled(false);
  FDuplicates->Start(ReaderList(m), engine::TDupMode(mode),
                     lblFindDups->text() + u' ' + cbDups->currentText() + QStringLiteral("..."));
  return true;
}

void TfrmQuarnelMain::DuplicatesEnded(int end) {
  const std::vector<engine::TNTFS_FILES*> readers = ReaderList(m);
  engine::TNTFS_FILES* first = m.empty() ? nullptr : m[0].get();
  if (TDuplicateSearch::TEnd(end) == TDuplicateSearch::TEnd::Complete) {
    engine::ApplyDuplicateGroups(readers, *FDuplicates->Groups());
    if (first) first->DuplicatesLocatedMethod = uint8_t(FDuplicates->Mode());
  } else {
    if (TDuplicateSearch::TEnd(end) == TDuplicateSearch::TEnd::Failed)
      MessageDlg(Translate("Not enough memory to find the duplicate files."), app::TMsgDlgType::mtError,
                 app::mbOK);
    // Stopped: no record keeps a group of an older mode, and the box says none are located.
    engine::ClearDuplicateGroups(readers);
    if (first) first->DuplicatesLocatedMethod = engine::dmNone;
    {
      const QSignalBlocker quiet(cbDups);
      cbDups->setCurrentIndex(engine::dmNone);
    }
    UpdateDuplicateColumns();
  }
  if (!Get100Busy) return;
  if (FGet100Cursor) QApplication::changeOverrideCursor(Qt::WaitCursor);
  // The build reads the search inputs as they are now, so a tick pending for what was typed
  // meanwhile has nothing left to do.
  timFilter->stop();
  timFilter->setInterval(500);
  CancelGet100 = false;
  BuildFileList();
}

void TfrmQuarnelMain::UpdateDuplicateColumns() {
  const bool on = cbDups->currentIndex() > engine::dmNone;
  cbDupsOnly->setEnabled(on);
  views::TFileListView& list = FileList();
  list.setColumnHidden(engine::fcDupCount, !on);
  list.setColumnHidden(engine::fcDupSize, !on);
  list.Model().SetDuplicateRows(on);
  list.setRootIsDecorated(on);
  list.setItemsExpandable(on);
}

void TfrmQuarnelMain::cbDupsChange() {
  if (IsFindingDuplicates()) {
    // The search for the mode left behind is of no use; the timer builds for the new one.
    DropFileList();
    Got100Files = true;
  } else {
    FileList().Model().Clear();
  }
  UpdateDuplicateColumns();
  edFileSearchChange();
}

void TfrmQuarnelMain::ResetDuplicateGroups(bool rebuildShownList) {
  if (!m.empty() && m[0]) m[0]->DuplicatesLocatedMethod = engine::dmNone;
  if (engine::TLiveDupGroup::Count() == 0 && !IsFindingDuplicates()) return;
  const bool shown = Got100Files || Get100Busy;
  // The list's rows may show the groups, and a search running goes with them.
  DropFileList();
  engine::ClearDuplicateGroups(ReaderList(m));
  if (rebuildShownList && shown) {
    // Back as after a change of the search, grouped anew.
    Got100Files = true;
    timFilter->start();
  }
}

views::TTextRanges TfrmQuarnelMain::FileCellHighlights(const engine::TMFT_RECORD& r, int column,
                                                       const QString& text) {
  if (filterschanged) {
    FHighlighter.SetFilters(filters);
    filterschanged = false;
  }
  if (FHighlighter.Empty()) return {};
  if (column == engine::fcName || rbMatchPath->isChecked() || FHighlighter.PathSearch())
    return FHighlighter.HighlightMatches(text);
  // Names matched alone: the folder part of the path stays plain.
  const std::u16string_view name = r.Name();
  const qsizetype at =
      text.lastIndexOf(QStringView(reinterpret_cast<const QChar*>(name.data()), qsizetype(name.size())));
  if (name.empty() || at < 0) return {};
  views::TTextRanges ranges =
      FHighlighter.HighlightMatches(QStringView(text).mid(at, qsizetype(name.size())));
  for (views::TTextRange& range : ranges) range.Start += int(at);
  return ranges;
}

}  // namespace quarnel::mainwindow
