#pragma once
// The scan thread of one source: runs its reader's read, the folders-only roll-up, the
// filter pass and the roll-up, and reports the reader's progress to the GUI thread.
//
// Created (suspended) and freed by the GUI thread, one per reader for one scan; the reader
// is not owned and must outlive the thread. Every exception of the run ends up in the
// reader's WasError and ErrorMEssage; the finished flag is set as the run's last step,
// followed only by OnFinished.
// Freeing a thread that has not finished cancels its reader and waits for it while handling
// events, so a thread that waits in a hand-over is never left stuck.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "engine/TNTFS_FILES.h"

namespace quarnel::mainwindow {

// Runs fn on the GUI thread and returns when it has run (TGuiHandOver::AsFunction).
using THandOverFn = std::function<void(const std::function<void()>&)>;

class TMFTThread {
public:
  explicit TMFTThread(engine::TNTFS_FILES* reader);
  ~TMFTThread();
  TMFTThread(const TMFTThread&) = delete;
  TMFTThread& operator=(const TMFTThread&) = delete;

  // Starts the run; once only. A thread that cannot be started fails its reader at once.
  void Resume();
  // Set by the run's last step.
  bool Terminated() const { return FFinished.load(std::memory_order_acquire); }

  // The reader's OnProgress (scan thread): keeps the values, then hands SyncProgress over.
  // Each hand-over holds the reader until the GUI thread has served it, so a report that
  // comes less than kHandOverEveryMs after the last one handed over is only kept, unless it
  // is the first or says 100 %; SyncPendingProgress shows it from the GUI thread's wait.
  void DoProgress(int index, int percentcomplete, int64_t numfiles, int64_t numdirs);
  // GUI thread: runs OnSyncProgress.
  void SyncProgress();
  // GUI thread: runs SyncProgress when a report was kept without a hand-over since the last
  // one; true when it ran.
  bool SyncPendingProgress();
  static constexpr int64_t kHandOverEveryMs = 20;
  // The clock of that spacing in milliseconds; empty: the steady clock (tests set their own).
  std::function<int64_t()> NowMs;
  // The run itself (public so a test may drive it on its own thread).
  void Execute();

  engine::TNTFS_FILES* const _m;
  std::atomic<int32_t> _percent{0};
  std::atomic<int64_t> _numfiles{0};
  std::atomic<int64_t> _numdirs{0};
  // The reader's NumMFTRecords as of its last report. The reader sets it on its own thread,
  // so the GUI thread reads this copy instead (0 until the first report: not known yet).
  std::atomic<int64_t> _nummftrecords{0};
  bool WasCSVFile = false;  // informational: the run goes by the reader's own flag
  std::u16string FilterInclude;
  std::u16string FilterExclude;
  bool MatchEntirePath = false;

  // Set before Resume: how reports reach the GUI thread, and what runs there (the
  // window's UpdateScanProgress). Without a hand-over, reports are only stored.
  THandOverFn HandOver;
  std::function<void()> OnSyncProgress;
  // Called on the scan thread right after the finished flag is set (WakeThisThread of the
  // waiting thread), so the wait for the scan ends without a slice's delay.
  std::function<void()> OnFinished;

private:
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FHandedOver{false};  // a report has been handed over
  std::atomic<int64_t> FLastHandOverMs{0};
  std::atomic<bool> FPending{false};  // a report kept without a hand-over
  std::thread FThread;
};

// True when the filter text asks for folders only: some item of any group is "=folder"
// and not negated. The text is parsed with the given full-path choice.
bool FilterTextAsksFoldersOnly(const std::u16string& filterText, bool matchEntirePath);

}  // namespace quarnel::mainwindow
