#pragma once
// The scan threads of one Scan action (the window's `tm`), and the steps around them that need
// no window: starting one thread per reader, cancelling, waiting while handling events, the
// combined progress, the error pass, and each source's used space.
//
// GUI thread only. Readers are owned by the caller and must outlive the threads.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "mainwindow/scan/ScanProgress.h"
#include "mainwindow/scan/TMFTThread.h"

namespace quarnel::mainwindow {

// What every scan thread of one scan is given.
struct TScanThreadSettings {
  std::u16string FilterInclude;
  std::u16string FilterExclude;
  bool MatchEntirePath = false;
  double GmtTimeOffset = 0;  // the filter language's LocalTimeOffset
};

class TScanThreads {
public:
  TScanThreads() = default;
  ~TScanThreads();  // frees the threads; unfinished ones are cancelled and waited for
  TScanThreads(const TScanThreads&) = delete;
  TScanThreads& operator=(const TScanThreads&) = delete;

  // One thread per reader (empty slots get none), each given the settings, the hand-over
  // and the GUI-thread progress callback; wasCsv[i] marks a CSV/TSV source. All are resumed.
  void Start(const std::vector<engine::TNTFS_FILES*>& readers, const std::vector<bool>& wasCsv,
             const TScanThreadSettings& settings, THandOverFn handOver, std::function<void()> onProgress);
  // Sets every reader's cancel flag; the threads end at their readers' next poll.
  void CancelAll();
  int Unfinished() const;
  // Handles events until every thread has finished; reports the threads kept without a
  // hand-over are shown meanwhile, and the last of them at the end.
  void WaitForAll();
  // The last reports, for CombineScanProgress.
  std::vector<TThreadProgress> Reports() const;
  // Frees the threads (waits for any that still runs).
  void Clear();
  bool Empty() const { return tm.empty(); }

  std::vector<std::unique_ptr<TMFTThread>> tm;
};

// The error pass: every reader whose read failed is freed and its slot emptied. Returns the
// status line of the last failed source (none when all succeeded) and counts the failures.
std::optional<QString> RemoveFailedSources(std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m,
                                           const TTranslateFn& tr, int* failures = nullptr);

// Each source's used space from its root's allocated total (an imported CSV file's capacity
// block replaces the measured values first), and the sums of all roots in rootmftmulti,
// whose other fields stay zero. ds is resized to m.
void FillUsedSpace(const std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m,
                   std::vector<engine::TDiskSizeInfo>& ds, engine::TMFT_RECORD& rootmftmulti);

// Sets the window's ScanInProgress for its lifetime and clears it on every way out,
// exceptions included. While it is set, what rebuilds results (Scan, the select-source
// actions, Apply Filter, the live refresh) does nothing.
class TScanInProgressGuard {
public:
  explicit TScanInProgressGuard(bool& scanInProgress) : FFlag(scanInProgress) { FFlag = true; }
  ~TScanInProgressGuard() { FFlag = false; }
  TScanInProgressGuard(const TScanInProgressGuard&) = delete;
  TScanInProgressGuard& operator=(const TScanInProgressGuard&) = delete;

private:
  bool& FFlag;
};

}  // namespace quarnel::mainwindow
