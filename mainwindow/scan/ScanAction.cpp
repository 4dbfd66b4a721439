// The Scan action of the main window: resolving the chosen source, the readers, the scan
// threads and the wait, the error pass, the sub-tree copy, the sizes, and handing the results
// to the tree loading.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "engine/EngineError.h"
#include "engine/filter/FilterFuncs.h"
#include "engine/filter/TFilterBudget.h"
#include "mainwindow/FilterErrors.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/TDuplicateSearch.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "mainwindow/scan/GuiHandOver.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "mainwindow/scan/TScanThreads.h"
#include "platform/DebugLog.h"
#include "platform/drives/TDriveTable.h"
#include "platform/privilege/Elevation.h"
#include "platform/text/Utf.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {

namespace {

void ScanLog(const QString& text) { platform::DebugLog(text.toStdU16String()); }

// Gives the text formatters the translator as a function object, built at the first call and
// shared by later ones.
const TTranslateFn& Tr() {
  static const TTranslateFn tr = [](const char* s) { return Translate(s); };
  return tr;
}

// The drive of a source-list entry: the mount point between "[" and "]".
QString DriveOfEntry(const QString& text) {
  // For "Data [/mnt/data]" open is 5 and close is 15, so mid(6, 9) gives "/mnt/data". Without a
  // complete pair of brackets the result is empty, which callers take as no source.
  const int open = text.indexOf(u'[');
  const int close = open < 0 ? -1 : text.indexOf(u']', open + 1);
  return close < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

// An entry without data, or an index of -1, gives -1. That equals none of the source kinds, so
// actScanExecute ends in its default branch.
int EntryKind(const QComboBox* list, int i) {
  const QVariant v = list->itemData(i);
  return v.isValid() ? v.toInt() : -1;
}

// The entry whose text holds "[drive]", or -1.
int EntryOfDrive(const QComboBox* list, const QString& drive) {
  // The brackets are part of the search key, so "/mnt/a" does not match an entry with "[/mnt/ab]".
  const QString key = u'[' + drive + u']';
  for (int i = 0; i < list->count(); ++i)
    if (list->itemText(i).contains(key)) return i;
  return -1;
}

// Turns "/mnt/data//" into "/mnt/data", the form searched for between the brackets of an entry.
// The root "/" keeps its slash because a path of one character is left alone.
QString WithoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

void EnableBuilt(QAction* a, bool on) {
  // Actions whose code is not there yet stay disabled.
  if (a && !a->property("pending").toBool()) a->setEnabled(on);
}

// Calls a hook only when it is set, as calling an empty std::function throws. An unset hook that
// returns something yields an empty value, which the callers here treat like a cancelled picker or
// an empty choice; for a void hook nothing is returned.
template <class F, class... A>
auto CallHook(const F& hook, A&&... args) {
  if (hook) return hook(std::forward<A>(args)...);
  using R = decltype(hook(std::forward<A>(args)...));
  if constexpr (!std::is_void_v<R>) return R{};
}

// A failure while creating the readers, with the source it concerns.
struct TOpenFailure {
  QString Message;
  QString Source;
};

}  // namespace

// Must run before the first scan, because RunScan hands FHandOver to the scan threads. The
// hand-over object is created here on the GUI thread, so the threads' calls are run there.
void TfrmQuarnelMain::WireScanControl() {
  FHandOver = new TGuiHandOver(this);
  InstallTreeScanHooks();
  InstallDialogScanHooks();
  // The button still goes through the action, but passes itself as the sender: only it may
  // open the folder picker.
  disconnect(btnScan, &QPushButton::clicked, actScan, &QAction::trigger);
  // The direct link from the button to the action is cut above; left in place, one click would
  // trigger the action twice.
  connect(btnScan, &QPushButton::clicked, this, [this] { Guarded([this] { btnScanClick(); }); });
  // The flag is read when the action fires, so the handler gets btnScan as the sender for a button
  // click and the action itself for any other trigger.
  connect(actScan, &QAction::triggered, this, [this] {
    Guarded([this] { actScanExecute(FScanFromButton ? static_cast<QObject*>(btnScan) : actScan); });
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
  connect(actSelectFolder, &QAction::triggered, this,
          [this] { Guarded([this] { actSelectFolderExecute(); }); });
  connect(actSelectMultiple, &QAction::triggered, this,
          [this] { Guarded([this] { actSelectMultipleExecute(); }); });
  connect(actSelectCSV, &QAction::triggered, this, [this] { Guarded([this] { actSelectCSVExecute(); }); });
  connect(actSelectMFT, &QAction::triggered, this, [this] { Guarded([this] { actSelectMFTExecute(); }); });
}

void TfrmQuarnelMain::btnScanClick() {
  // The handler runs inside trigger(), so the flag stays up for the whole scan. The reset object
  // lowers it again on every way out, an exception included.
  FScanFromButton = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{FScanFromButton};
  actScan->trigger();
}

void TfrmQuarnelMain::btnCancelClick() {
  // The one Cancel button serves two jobs, and a running duplicate search comes first.
  if (IsFindingDuplicates()) {
    DuplicateSearch().Cancel();
    return;
  }
  // This only asks the readers to stop. RunScan is still waiting for its threads further up the
  // call stack and does the clearing up itself.
  for (auto& reader : m)
    if (reader) reader->CancelProcess();
}

namespace {

// Selects entry i of the source list as the program (Tag 1 tells the list's own selection
// handler so, and it starts no scan of its own).
void SelectEntry(TfrmQuarnelMain& w, int i) {
  TSourceList* list = w.SourceList();
  if (list) list->Tag = 1;
  w.cbDrive->setCurrentIndex(i);
  if (list) list->Tag = 0;
}

// Picks the first entry of the wanted kind and goes through btnScanClick rather than the action,
// because actScanExecute opens the folder picker only when the sender is the button. Without such
// an entry nothing happens.
void SelectKindAndScan(TfrmQuarnelMain& w, int kind) {
  if (w.IsScanInProgress()) return;
  for (int i = 0; i < w.cbDrive->count(); ++i) {
    if (EntryKind(w.cbDrive, i) != kind) continue;
    SelectEntry(w, i);
    w.btnScanClick();
    return;
  }
}

}  // namespace

void TfrmQuarnelMain::actSelectFolderExecute() { SelectKindAndScan(*this, kSourceChooseFolder); }
void TfrmQuarnelMain::actSelectMultipleExecute() { SelectKindAndScan(*this, kSourceMultiple); }
void TfrmQuarnelMain::actSelectCSVExecute() { SelectKindAndScan(*this, kSourceCsv); }
void TfrmQuarnelMain::actSelectMFTExecute() { SelectKindAndScan(*this, kSourceDump); }

// Early exits happen after the monitors were stopped but before the old results are cleared, so
// those results stay on screen and need their monitors again.
void TfrmQuarnelMain::RestartMonitorsAfterEarlyExit() { CallHook(ScanHooks.StartFolderMonitors); }

// Resolves the selected entry to a kind and a source text, then leaves the rest to RunScan. Sender
// decides where the text comes from: null means the start parameters, btnScan means a picker for
// folders, the object named "dtQuarnel" means a dropped file, and other senders scan CurrentDrive
// again for the folder kind.
void TfrmQuarnelMain::actScanExecute(QObject* Sender) {
  if (ScanInProgress) return;
  ScanLog(QStringLiteral("actScan \"") + cbDrive->currentText() + u'"');
  int index = cbDrive->currentIndex();
  if (index < 0) return;
  // Tested before anything is stopped, so a filter with an error leaves the shown results and
  // their monitors as they are.
  if (actFilterScanResults->isChecked() && !FStart.BatchMode &&
      !ReportFilterErrors({edFilterInclude, edFilterExclude}, lblStatus))
    return;
  // The view state has to be taken while the old tree still exists, and the monitors have to stop
  // before its records and nodes go, since they hold pointers to both.
  CallHook(ScanHooks.RememberViewState);
  CallHook(ScanHooks.StopFolderMonitors);
  // Stopped here as well, because an unset hook does nothing, and a pending refresh must not fire
  // while the records are being replaced.
  timRefreshTree->stop();

  int kind = EntryKind(cbDrive, index);
  const QString text = cbDrive->itemText(index);
  QString source;
  std::vector<TScanSourceEntry> several;
  const bool fromDrop = Sender && Sender->objectName() == QLatin1String("dtQuarnel");
  switch (kind) {
    case kSourceSubst:
    case kSourceNetwork:
      // A bind or network mount is walked through its own mount point, so no handed-over
      // mapping is needed to reach it.
      ScanLog(kind == kSourceSubst ? QStringLiteral("DT_SUBST") : QStringLiteral("DT_NETWORK"));
      source = DriveOfEntry(text);
      if (source.isEmpty()) {
        MessageDlg(Translate("Invalid selection:") + u' ' + text, app::TMsgDlgType::mtError, app::mbOK);
        RestartMonitorsAfterEarlyExit();
        return;
      }
      break;
    case kSourceChooseFolder:
    case kSourceCustomFolder:
    case kSourcePortableDevice:
      // With a null Sender, ModifiedFolderParam wins over the positional parameter. Custom folders
      // and portable devices carry their path as the entry's own text, so no brackets are looked
      // for.
      ScanLog(QStringLiteral("DT_FOLDER"));
      if (!Sender)
        source =
            !ModifiedFolderParam.isEmpty() ? ModifiedFolderParam : CallHook(ScanHooks.PositionalParameter);
      else if (kind != kSourceChooseFolder)
        source = text;
      else if (Sender == btnScan)
        source = CallHook(ScanHooks.PickScanFolder, CurrentDrive);
      else
        source = CurrentDrive;
      break;
    case kSourceDump:
    case kSourceCsv: {
      ScanLog(kind == kSourceDump ? QStringLiteral("DT_MFTFILE") : QStringLiteral("DT_CSVFILE"));
      if (fromDrop || !Sender) {
        source = fromDrop ? DragDropFilename : CallHook(ScanHooks.PositionalParameter);
        if (!source.isEmpty()) CurrentDrive = source;
      } else {
        // Only a file chosen in a picker is tested for existence here; an empty choice falls
        // through to the common test for an empty source below.
        source = kind == kSourceDump ? CallHook(ScanHooks.PickDumpFile) : CallHook(ScanHooks.PickCsvFile);
        if (!source.isEmpty() && !QFileInfo::exists(source)) {
          MessageDlg(Translate("File not found"), app::TMsgDlgType::mtError, app::mbOK);
          RestartMonitorsAfterEarlyExit();
          return;
        }
      }
      break;
    }
    case kSourceMultiple:
      ScanLog(QStringLiteral("DT_MULTIPLE"));
      several = CallHook(ScanHooks.CheckedMultipleSources, Sender == btnScan);
      if (several.empty()) {
        RestartMonitorsAfterEarlyExit();
        return;
      }
      timNewDrive->start();
      break;
    case kSourceDrive:
    case kSourceNtfsDrive:
      source = DriveOfEntry(text);
      break;
    default:
      RestartMonitorsAfterEarlyExit();
      return;
  }
  // A cancelled picker, an unset hook or a drive entry without brackets ends here without a
  // message. Several sources are exempt, as theirs are in the list and source stays empty.
  if (kind != kSourceMultiple && source.isEmpty()) {
    RestartMonitorsAfterEarlyExit();
    return;
  }
  // A drive root picked as a folder is scanned as its drive's entry.
  if (kind == kSourceChooseFolder || kind == kSourceCustomFolder) {
    // Picking "/mnt/data/" finds the entry with "[/mnt/data]", and selection, kind and source all
    // move to it, so the reader is chosen by the drive's kind and not as a folder.
    const int entry = EntryOfDrive(cbDrive, WithoutTrailingSlash(source));
    if (entry >= 0 && entry != index) {
      SelectEntry(*this, entry);
      index = entry;
      kind = EntryKind(cbDrive, entry);
      source = DriveOfEntry(cbDrive->itemText(entry));
    }
  }
  RunScan(kind, source, Sender, several);
}

// Runs the whole scan on the GUI thread: it opens the readers, lets one thread per reader do the
// reading, then sorts, drops failures, loads the tree and draws the treemap. Entries of m and ds
// belong together by index, so they are filled and cleared together. Each return calls ScanCleanUp
// and restores the view state; an exception calls ScanCleanUp and is passed on.
void TfrmQuarnelMain::RunScan(int kind, const QString& source, QObject* /*Sender*/,
                              const std::vector<TScanSourceEntry>& several) {
  // Step 6: the window goes into its scanning state.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  FProgressBar = TProgressBarState{};
  cbDrive->setEnabled(false);
  btnScan->setEnabled(false);
  CallHook(ScanHooks.EnableFilterControls, false, true);
  btnScan->hide();
  btnCancel->show();
  // Shown but not usable yet: btnCancelClick works on the readers in m, which are complete only at
  // step 8, where the button is enabled.
  btnCancel->setEnabled(false);
  btnRestart->setEnabled(false);
  panSearch->setEnabled(false);
  Got100Files = false;
  // Set before the first processEvents, so a scan started by a handler that runs during this one
  // returns at the top of actScanExecute.
  TScanInProgressGuard inProgress(ScanInProgress);

  try {
    QCoreApplication::processEvents();
    ClearScanResults();

    // Step 7: the readers, on this thread.
    const platform::TDriveTable drives = platform::TDriveTable::Current();
    // Keeps only a pointer to the drive table, so drives has to live as long as facts is used.
    TReaderFacts facts;
    facts.Drives = &drives;
    facts.HasVolumeAccess = [](bool honour, const std::string& device) {
      return platform::HasVolumeAccess(honour, device);
    };
    facts.EntryKindOfDrive = [this](const std::string& root) {
      const int i = EntryOfDrive(cbDrive, QString::fromStdString(root));
      return i < 0 ? -1 : EntryKind(cbDrive, i);
    };
    facts.AskVolumeAccess = [this](const std::string& device) { return AskVolumeAccess(device); };
    // Tells by index which readers of m are imports; TScanThreads gets it next to the reader list,
    // so both need the same order.
    std::vector<bool> wasCsv;
    TReaderPlan single;
    std::optional<TOpenFailure> openFailure;
    // Opens one source and appends to m, ds and wasCsv at the same position. CreatePlannedReader
    // may throw, and does so before any of the three has grown. With several sources, CurrentDrive
    // ends up as that of the last one.
    auto open = [&](int k, const QString& src, bool wholeDriveWanted) -> TReaderPlan {
      if (k == kSourcePortableDevice && !DisplayPathToPortableObjectPath(src.toStdU16String()))
        throw engine::EEngineError("Portable device not found");
      TReaderPlan plan = ChooseSingleReader(k, src.toStdU16String(), wholeDriveWanted, facts);
      platform::DebugLog(plan.LogLine);
      m.push_back(CreatePlannedReader(plan, facts));
      ds.emplace_back();
      wasCsv.push_back(k == kSourceCsv);
      CurrentDrive = QString::fromStdU16String(plan.CurrentDrive);
      return plan;
    };
    QString opening = source;
    try {
      if (kind == kSourceMultiple) {
        for (const TScanSourceEntry& e : several) {
          QString src = e.Kind == kSourceCustomFolder || e.Kind == kSourcePortableDevice
                            ? e.Text
                            : DriveOfEntry(e.Text);
          // Kept up to date before each open, so that a failure names the source it belongs to and
          // not just the first of several.
          opening = src.isEmpty() ? e.Text : src;
          if (src.isEmpty()) {
            MessageDlg(Translate("Invalid selection:") + u' ' + e.Text, app::TMsgDlgType::mtError, app::mbOK);
            m.clear();
            ds.clear();
            ScanCleanUp();
            CallHook(ScanHooks.RestoreViewState);
            return;
          }
          // The returned plan is dropped here and single keeps its defaults, so the copy-out of
          // step 12 never runs for several sources.
          open(e.Kind, src, false);
        }
      } else {
        // Asks for the state of the keyboard at this moment, not the one stored with the last
        // event handled.
        const bool ctrl = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
        single = open(kind, source, ctrl || FULLSCANNTFSIFPOSSIBLE);
        m[0]->FShowMaxModifiedDate = ShowMaxModifiedDate;
      }
    } catch (const std::exception& e) {
      openFailure = TOpenFailure{QString::fromUtf8(e.what()), opening};
    }
    // One source that cannot be opened ends the scan for all of them, and readers already opened
    // are dropped. The monitors are not started again, because the old results are gone by now.
    if (openFailure) {
      lblStatus->setText(FormatScanFailureText(openFailure->Message, openFailure->Source, Tr()));
      m.clear();
      ds.clear();
      ScanCleanUp();
      CallHook(ScanHooks.RestoreViewState);
      return;
    }

    // Step 8.
    ScanLog(QStringLiteral("ShowMaxModifiedDate=") + (ShowMaxModifiedDate ? u'1' : u'0'));
    // Started after the readers are open, so the time shown leaves out opening them and any
    // authorisation prompt.
    QElapsedTimer clock;
    clock.start();
    btnCancel->setEnabled(true);
    RefreshDiskSizeInfo(single.WholeVolumeForFolder ? source : QString());
    ShowFreespace();

    // Step 9: one thread per reader, and the wait.
    TScanThreadSettings settings;
    settings.GmtTimeOffset = engine::LocalTimeOffset;
    settings.MatchEntirePath = rbMatchPathFilter->isChecked();
    // The window's filters win when filtering is switched on outside a batch run, otherwise the
    // command line's apply; with neither, both stay empty. The controls are read here, on the GUI
    // thread, before any scan thread starts.
    if (actFilterScanResults->isChecked() && !FStart.BatchMode) {
      settings.FilterInclude = edFilterInclude->text().toStdU16String();
      settings.FilterExclude = edFilterExclude->text().toStdU16String();
    } else if (!FStart.Filter.empty() || !FStart.FilterExclude.empty()) {
      // The command line's filters, as it says to match them.
      settings.FilterInclude = FStart.Filter;
      settings.FilterExclude = FStart.FilterExclude;
      settings.MatchEntirePath = FStart.FilterFullPath;
    }
    // Plain pointers into m: the readers must stay where they are until the threads and the count
    // of file-type sizes have finished with them.
    std::vector<engine::TNTFS_FILES*> readers;
    for (auto& r : m) readers.push_back(r.get());
    // Taken before the threads start, so a change on disk made during the read is later than this
    // time and not taken as already seen.
    FResultsReadAt = std::chrono::system_clock::now();
    tm = std::make_unique<TScanThreads>();
    // The threads report through the hand-over, which blocks them until this thread has run the
    // call. The wait therefore has to go on handling events, or a reporting thread would never
    // come back.
    tm->Start(readers, wasCsv, settings, FHandOver->AsFunction(), [this] { UpdateScanProgress(); });
    tm->WaitForAll();

    // Step 10: name order, unique over all sources; the threads go. The file-type statistics
    // are counted from the same records meanwhile, for the treemap drawn below; whichever way
    // this scan ends, they do not outlive it.
    struct TDropCount {
      engine::TExtSizesAhead& Ahead;
      ~TDropCount() { Ahead.Clear(); }
    } dropCount{FExtSizesAhead};
    // A batch run draws no treemap, and a folder read through its volume is replaced by a copy in
    // step 12, so a count of the volume's records would not fit what is shown.
    if (!FStart.BatchMode && !single.WholeVolumeForFolder) {
      std::vector<const engine::TNTFS_FILES*> counted(readers.begin(), readers.end());
      FExtSizesAhead.Start(std::move(counted));
    }
    int32_t sortIndex = 1;
    for (auto& r : m)
      if (r && r->MFTRoot && !r->WasError) r->SetNameSortIndex(r->MFTRoot, sortIndex);
    // The count reads the same records, so it must be finished before the steps below drop or
    // replace any reader.
    FExtSizesAhead.Wait();
    tm.reset();

    // Step 11: failed sources are named and dropped; a filter that failed is marked too.
    QString filterError;
    // Has to come before RemoveFailedSources, as the message sits in a reader which that call
    // drops. The first matching message is shown, and an empty text is passed when there is none.
    for (const auto& r : m)
      if (r && r->WasError && filterError.isEmpty() && r->ErrorMEssage.starts_with(engine::kExpressionTooComplex))
        filterError = QString::fromStdU16String(r->ErrorMEssage);
    ShowFilterError(filterError);
    int failures = 0;
    if (const std::optional<QString> line = RemoveFailedSources(m, Tr(), &failures))
      lblStatus->setText(*line);

    // Step 12: a folder read through its whole volume is copied out.
    if (failures == 0 && single.WholeVolumeForFolder && m.size() == 1 && m[0]) {
      try {
        // The volume's reader stays alive while the copy is made and is released by the
        // assignment. When copying throws, m[0] still holds the whole volume, which is why it is
        // reset below.
        m[0] = CopyOutFolder(*m[0], source.toStdU16String(), single.SubTreePath);
      } catch (const std::exception& e) {
        lblStatus->setText(FormatScanFailureText(QString::fromUtf8(e.what()), source, Tr()));
        m[0].reset();
        ++failures;
      }
    }

    // Step 13: each source's used space.
    FillUsedSpace(m, ds, rootmftmulti);
    ShowFreespace();

    // Step 14: after a failure nothing is loaded, so nothing stale is shown either.
    if (failures > 0) {
      // One failed source is enough to drop the results of the others too. The status text set
      // above stays, as it names the failure.
      m.clear();
      ds.clear();
      rootmftmulti = engine::TMFT_RECORD{};
      ShowFreespace();
      ScanCleanUp();
      CallHook(ScanHooks.RestoreViewState);
      return;
    }

    // Steps 15-17.
    ProgressBar1->setValue(ProgressBar1->maximum());
    FProgressBar.Tag = 100;
    QCoreApplication::processEvents();
    // Taken before the tree is loaded, so the time in the status text covers reading, name order
    // and sizes, but not the loading or drawing.
    const qint64 elapsed = clock.elapsed();
    lblStatus->setText(Translate("Sorting file list..."));
    QCoreApplication::processEvents();
    lblStatus->setText(Translate("Loading tree..."));
    // Meant for the LoadTree call below only: false when the include filter asks for folders
    // alone, and back to true straight after.
    FileNodesEnabled = !(
        actFilterScanResults->isChecked() &&
        FilterTextAsksFoldersOnly(edFilterInclude->text().toStdU16String(), rbMatchPathFilter->isChecked()));
    // Keeps the tree from repainting while its rows are made; ScanCleanUp switches the updates on
    // again.
    vst->setUpdatesEnabled(false);
    CallHook(ScanHooks.LoadTree);
    FileNodesEnabled = true;

    // Steps 18-19.
    rootmft = !m.empty() && m[0] ? m[0]->MFTRoot : nullptr;
    ScanLog(QStringLiteral("ShowFreespace"));
    ShowFreespace();
    {
      // A partial result says so where the user looks.
      int64_t unread = 0;
      std::vector<std::u16string> warnings;
      for (const auto& r : m) {
        if (!r) continue;
        unread += static_cast<int64_t>(r->UnreadFolderCount());
        warnings.insert(warnings.end(), r->Warnings.begin(), r->Warnings.end());
      }
      QString status = FormatScanCompleteText(elapsed, !m.empty() && m[0] && m[0]->Cancelled(), Tr());
      const QString notices = FormatReadNotices(unread, warnings, Tr());
      if (!notices.isEmpty()) status += QStringLiteral(" - ") + notices;
      // Rows an import could not take are named too.
      for (const auto& r : m)
        if (r && !r->ImportWarnings.empty())
          status += QStringLiteral(" - ") + Translate("rows skipped:") + u' ' +
                    QString::number(r->ImportWarnings.size()) + QStringLiteral(" (") +
                    QString::fromStdU16String(r->ImportWarnings.front()) + u')';
      lblStatus->setText(status);
    }

    // Step 21.
    ScanInProgress = false;
    if (!FStart.BatchMode && rootmft) {
      // A treemap that fails gets its own message here; passed on to the outer handler, it would
      // skip the enabling of the actions and the start of the monitors.
      try {
        // The drawing rebuilds the file-type statistics first.
        RedrawTreemap(true, false);
      } catch (const std::exception& e) {
        MessageDlg(Translate("Treemap error:") + u' ' + QString::fromUtf8(e.what()),
                   app::TMsgDlgType::mtError, app::mbOK);
      }
    }
    for (QAction* a : {actExportTreemap, actCopyPath, actExplorerHere, actCommandPromptHere, actDeleteRecycle,
                       actCopy, actCut, actDeleteNoRecycle, actExport, actExportVisible, actExportFileTypes})
      EnableBuilt(a, true);
    // Comes after LoadTree, because the monitors work on the new readers and on the nodes made for
    // them.
    CallHook(ScanHooks.StartFolderMonitors);
  } catch (...) {
    // The threads go first, since they use the readers in m; only then are the controls given back
    // and the exception passed on.
    tm.reset();
    ScanCleanUp();
    throw;
  }
  ScanCleanUp();
  CallHook(ScanHooks.RestoreViewState);
}

// Common end of RunScan for success, failure and exceptions, so it must not count on results being
// there.
void TfrmQuarnelMain::ScanCleanUp() {
  panTop->setEnabled(true);
  cbDrive->setEnabled(true);
  // Follows the action's own state, so a button whose action is disabled does not come back
  // enabled.
  btnScan->setEnabled(actScan->isEnabled());
  CallHook(ScanHooks.EnableFilterControls, true, true);
  btnScan->show();
  btnCancel->hide();
  btnRestart->setEnabled(actRestartAsAdmin->isEnabled());
  panSearch->setEnabled(true);
  ScanInProgress = false;
  // Zooming needs a visible treemap and at least one row, so after a failed scan with an empty
  // tree both actions stay disabled.
  const bool zoom = actShowTreemap->isChecked() && vst->model() && vst->model()->rowCount() > 0;
  EnableBuilt(actZoom, zoom);
  EnableBuilt(actUnzoom, zoom);
  EnableBuilt(actSelectParent, true);
  EnableBuilt(actResetTreeExpansion, true);
  EnableBuilt(actExpandAll, true);
  sbUnzoom->hide();
  sbResetTreeExpansion->hide();
  vst->setUpdatesEnabled(true);
  update();
  // The list of largest files is built here only when its tab is in front.
  if (PageControl1->currentWidget() == tsFiles) {
    ScanLog(QStringLiteral("GetLargesFiles"));
    GetLargesFiles();
  }
  ScanLog(QStringLiteral("Scan finished"));
  // Closing is queued for the event loop, so the window does not close from inside RunScan, which
  // still has its view state to restore. The flag is cleared first, so it counts for one scan
  // only.
  if (FCloseAfterScan) {
    FCloseAfterScan = false;
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

// Lets go from the outside in: first the views and the picture, then the pointers to nodes and
// records, and the readers that own the records last.
void TfrmQuarnelMain::ClearScanResults() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestoreCursor {
    ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
  } restoreCursor;
  CallHook(ScanHooks.ClearViews);
  // The old picture goes with the views, not only when the next drawing starts; so do its
  // caption and the selection summary, also when the next source cannot be opened.
  pbTreemap->ClearPicture();
  FTreemapImage = QImage();
  SetTreemapCaption(QString());
  for (QLabel* panel : sbTreePanels) panel->clear();
  ActiveTreemap = false;
  // The nodes they point at go with the results.
  TreemapRoot = nullptr;
  Treemaphovernode = nullptr;
  FreeSpaceRect.clear();
  Got100Files = false;
  rootmft = nullptr;
  rootmftmulti = engine::TMFT_RECORD{};
  ShowFreespace();
  // Waiting events, such as repaints, are handled while the records still exist but the members
  // above no longer point at them.
  QCoreApplication::processEvents();
  m.clear();
  ds.clear();
}

// Passed to the scan threads as their progress call and run on this thread through the hand-over.
// tm is null outside steps 9 and 10, so a call outside them does nothing.
void TfrmQuarnelMain::UpdateScanProgress() {
  if (!tm) return;
  const TCombinedProgress p = CombineScanProgress(tm->Reports());
  ShowScanProgress(p.Percent, p.Files, p.Folders);
}

void TfrmQuarnelMain::ShowScanProgress(int percent, int64_t files, int64_t folders) {
  // ApplyScanProgress decides from the bar's state and the time whether this report is shown; one
  // it turns down leaves the bar and the text untouched.
  if (!ApplyScanProgress(FProgressBar, percent, TProgressClock::now())) return;
  ProgressBar1->setMaximum(FProgressBar.Maximum);
  ProgressBar1->setValue(FProgressBar.Position);
  ProgressBar1->setProperty("tag", FProgressBar.Tag);
  lblStatus->setText(FormatScanProgressText(folders, files, Tr()));
}

}  // namespace quarnel::mainwindow
