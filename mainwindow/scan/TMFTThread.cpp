#include "mainwindow/scan/TMFTThread.h"

#include <chrono>
#include <exception>
#include <system_error>

#include "engine/filter/FilterFuncs.h"
#include "mainwindow/scan/NestedWait.h"
#include "platform/DebugLog.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

using engine::TNTFS_FILES;

bool FilterTextAsksFoldersOnly(const std::u16string& filterText, bool matchEntirePath) {
  if (filterText.empty()) return false;
  engine::TFilters_AND filters;
  bool fullPath = matchEntirePath;
  engine::ParseFilter(filterText, filters, fullPath);
  // The loop goes on after a match instead of returning, so that FreeFilter is reached on both
  // outcomes.
  bool foldersOnly = false;
  for (const engine::TFilters_OR& group : filters)
    for (const engine::TFilterItem& item : group)
      if (item.foldersonly && !item.NOTFlag) foldersOnly = true;
  engine::FreeFilter(filters);
  return foldersOnly;
}

TMFTThread::TMFTThread(TNTFS_FILES* reader) : _m(reader) {}

TMFTThread::~TMFTThread() {
  // A thread that never started has nothing to cancel or join.
  if (!FThread.joinable()) return;
  if (!Terminated()) {
    _m->CancelProcess();
    // The scan thread may be blocked in HandOver until this thread serves it, so a plain join here
    // could deadlock.
    WaitWhilePumping([this] { return Terminated(); });
  }
  FThread.join();
}

void TMFTThread::Resume() {
  if (FThread.joinable() || Terminated()) return;
  try {
    FThread = std::thread([this] { Execute(); });
  } catch (const std::system_error& e) {
    // No run will follow, so the finished flag is set here too; otherwise a wait for all threads
    // would not end.
    _m->SetError(platform::Utf8ToUtf16(e.what()));
    FFinished.store(true, std::memory_order_release);
  }
}

void TMFTThread::DoProgress(int /*index*/, int percentcomplete, int64_t numfiles, int64_t numdirs) {
  _percent.store(percentcomplete, std::memory_order_relaxed);
  _numfiles.store(numfiles, std::memory_order_relaxed);
  _numdirs.store(numdirs, std::memory_order_relaxed);
  _nummftrecords.store(_m->NumMFTRecords, std::memory_order_relaxed);
  if (!HandOver) return;
  const int64_t now = NowMs ? NowMs()
                            : std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
  // With the last hand-over at 1000 ms, a 40 % report at 1012 is kept and one at 1020 is handed
  // over. FHandedOver is tested because a clock that starts near 0 would otherwise hold back the
  // first report.
  if (percentcomplete < 100 && FHandedOver.load(std::memory_order_relaxed) &&
      now - FLastHandOverMs.load(std::memory_order_relaxed) < kHandOverEveryMs) {
    FPending.store(true, std::memory_order_release);
    return;
  }
  FHandedOver.store(true, std::memory_order_relaxed);
  FLastHandOverMs.store(now, std::memory_order_relaxed);
  FPending.store(false, std::memory_order_relaxed);
  HandOver([this] { SyncProgress(); });
}

bool TMFTThread::SyncPendingProgress() {
  // Testing and clearing in one step means a report kept while SyncProgress runs sets the flag
  // again and is not lost.
  if (!FPending.exchange(false, std::memory_order_acq_rel)) return false;
  SyncProgress();
  return true;
}

void TMFTThread::SyncProgress() {
  if (OnSyncProgress) OnSyncProgress();
}

void TMFTThread::Execute() {
  try {
    const bool foldersOnly = FilterTextAsksFoldersOnly(FilterInclude, MatchEntirePath);
    // The include filter is applied by the filter pass, not while reading; a walk takes it
    // only to parse the exclude filter in the same full-path form as the pass does.
    _m->ProcessMFTRecords(FilterInclude, FilterExclude, MatchEntirePath, foldersOnly, true);
    // A failed read is thrown away by the window; rolling it up would only cost time.
    if (!_m->WasError) {
      if (foldersOnly) _m->CalculateDirSizes(true, _m->WasCSVFile, _m->CSVHasFilesFlag, true, true);
      _m->FilterResults(FilterInclude, FilterExclude, false, MatchEntirePath, foldersOnly);
      // A filter that could not be applied is the scan's failure, not an empty result.
      if (!_m->FilterError.empty()) _m->SetError(_m->FilterError);
    }
    if (!_m->WasError)
      _m->CalculateDirSizes(true, _m->WasCSVFile, _m->CSVHasFilesFlag, foldersOnly, foldersOnly);
  } catch (const std::bad_alloc&) {
    _m->SetError(u"Out of memory");
  } catch (const std::exception& e) {
    _m->SetError(platform::Utf8ToUtf16(e.what()));
  } catch (...) {
    _m->SetError(u"Unknown error");
  }
  platform::DebugLog(u"Scan thread finished");
  FFinished.store(true, std::memory_order_release);
  // The object stays alive until this function returns: freeing it joins the thread.
  if (OnFinished) OnFinished();
}

}  // namespace quarnel::mainwindow
