/*
 * Manages a group of scan threads from the GUI thread and evaluates their readers afterwards.
 * Start wires each reader to its own TMFTThread, WaitForAll handles events until all have
 * finished, and Clear joins them. The threads hold plain reader pointers and Clear writes to the
 * readers, so it has to run before RemoveFailedSources frees any of them. Slots of m keep their
 * positions throughout, while tm has no entry for an empty slot.
 */
#include "mainwindow/scan/TScanThreads.h"

#include "mainwindow/scan/NestedWait.h"

namespace quarnel::mainwindow {

using engine::TNTFS_FILES;

TScanThreads::~TScanThreads() { Clear(); }

void TScanThreads::Start(const std::vector<TNTFS_FILES*>& readers, const std::vector<bool>& wasCsv,
                         const TScanThreadSettings& settings, THandOverFn handOver,
                         std::function<void()> onProgress) {
  // Made here for the calling thread, so Start belongs on the thread that will later wait.
  const std::function<void()> wake = WakeThisThread();
  for (size_t i = 0; i < readers.size(); ++i) {
    TNTFS_FILES* reader = readers[i];
    if (!reader) continue;
    auto thread = std::make_unique<TMFTThread>(reader);
    TMFTThread* t = thread.get();
    // The captured pointer stays valid when tm grows, because the vector moves the unique_ptrs and
    // not the threads they own.
    reader->OnProgress = [t](int index, int percent, int64_t files, int64_t dirs) {
      t->DoProgress(index, percent, files, dirs);
    };
    t->WasCSVFile = i < wasCsv.size() && wasCsv[i];
    reader->Fgmttimeoffset = settings.GmtTimeOffset;
    t->MatchEntirePath = settings.MatchEntirePath;
    t->FilterInclude = settings.FilterInclude;
    t->FilterExclude = settings.FilterExclude;
    t->HandOver = handOver;
    t->OnSyncProgress = onProgress;
    t->OnFinished = wake;
    tm.push_back(std::move(thread));
  }
  // Resumed only once every thread is set up. Start does not empty tm, but Resume does nothing for
  // a thread that was already started.
  for (auto& t : tm) t->Resume();
}

void TScanThreads::CancelAll() {
  for (auto& t : tm) t->_m->CancelProcess();
}

int TScanThreads::Unfinished() const {
  int n = 0;
  for (const auto& t : tm)
    if (!t->Terminated()) ++n;
  return n;
}

void TScanThreads::WaitForAll() {
  // Reports kept without a hand-over are shown from here, the last ones once all are done.
  auto showKept = [this] {
    for (auto& t : tm) t->SyncPendingProgress();
  };
  WaitWhilePumping([&] {
    showKept();
    return Unfinished() == 0;
  });
  // A thread can keep a report and finish between showKept and the Unfinished test above; this
  // last call shows that report.
  showKept();
}

std::vector<TThreadProgress> TScanThreads::Reports() const {
  std::vector<TThreadProgress> out;
  out.reserve(tm.size());
  for (const auto& t : tm) {
    TThreadProgress p;
    // The four loads are independent, so one entry may mix values of two successive reports.
    p.Percent = t->_percent.load(std::memory_order_relaxed);
    p.NumFiles = t->_numfiles.load(std::memory_order_relaxed);
    p.NumDirs = t->_numdirs.load(std::memory_order_relaxed);
    p.NumMFTRecords = t->_nummftrecords.load(std::memory_order_relaxed);
    out.push_back(p);
  }
  return out;
}

void TScanThreads::Clear() {
  // Cancelled first: freeing one thread waits for it, and the others must not hold that up.
  if (Unfinished() > 0) CancelAll();
  for (auto& t : tm) {
    TNTFS_FILES* reader = t->_m;
    t.reset();
    // Cleared only after the thread is joined, since until then the reader may still be calling
    // it.
    reader->OnProgress = nullptr;
  }
  tm.clear();
}

std::optional<QString> RemoveFailedSources(std::vector<std::unique_ptr<TNTFS_FILES>>& m,
                                           const TTranslateFn& tr, int* failures) {
  std::optional<QString> line;
  int n = 0;
  for (auto& reader : m) {
    if (!reader || !reader->WasError) continue;
    // Built before the reset because it reads the reader's strings. If slots 0 and 2 fail, the
    // text is that of slot 2 and the count is 2.
    line = FormatScanFailureText(QString::fromStdU16String(reader->ErrorMEssage),
                                 QString::fromStdU16String(reader->FSource), tr);
    reader.reset();
    ++n;
  }
  if (failures) *failures = n;
  return line;
}

void FillUsedSpace(const std::vector<std::unique_ptr<TNTFS_FILES>>& m, std::vector<engine::TDiskSizeInfo>& ds,
                   engine::TMFT_RECORD& rootmftmulti) {
  rootmftmulti = engine::TMFT_RECORD{};
  ds.resize(m.size());
  for (size_t i = 0; i < m.size(); ++i) {
    const TNTFS_FILES* reader = m[i].get();
    if (!reader) continue;
    // This replaces the whole entry, so it must precede the usedspace assignment below. Roots with
    // 100 and 250 allocated give those two used spaces and a combined 350; a source without a root
    // adds nothing.
    if (reader->CSVDinfo.hastotalandfreespace) ds[i] = reader->CSVDinfo;
    const engine::PMFT_RECORD root = reader->MFTRoot;
    if (!root) continue;
    ds[i].usedspace = root->SubFoldersTotSizeAlloc;
    rootmftmulti.SubFoldersTotSize += root->SubFoldersTotSize;
    rootmftmulti.SubFoldersTotSizeAlloc += root->SubFoldersTotSizeAlloc;
  }
}

}  // namespace quarnel::mainwindow
