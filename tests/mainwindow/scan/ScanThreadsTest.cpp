/*
 * Runs scan threads over small temporary folder trees, with the test's own thread playing the GUI
 * thread. Progress goes from a reader's OnProgress to DoProgress of its TMFTThread, which either
 * keeps the report or passes it through HandOver to OnSyncProgress. While a worker is blocked in a
 * TGuiHandOver call, the test thread has to pump events, through WaitWhilePumping or WaitForAll,
 * or the call cannot run. Totals and error state are read from the reader once its scan has ended.
 * Other tests feed reports by hand to check spacing and combining without depending on real
 * timing.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/TNTFS_FILES.h"
#include "mainwindow/scan/GuiHandOver.h"
#include "mainwindow/scan/NestedWait.h"
#include "mainwindow/scan/TMFTThread.h"
#include "mainwindow/scan/TScanThreads.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"

namespace quarnel::mainwindow {
namespace {

using engine::TNTFS_FILES;
using test::EnsureApp;
using test::TTempTree;

// Hands the text back untranslated, so the failure line can be compared with its English words.
QString English(const char* s) { return QString::fromUtf8(s); }

class ScanThreads : public ::testing::Test {
protected:
  // Posted calls and timers need an application object; it is static, so the tests after the first
  // find it already there.
  void SetUp() override { EnsureApp(); }
};

TEST_F(ScanThreads, WaitReturnsForAConditionSetWithoutAnyEvent) {
  std::atomic<bool> flag{false};
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    flag = true;
  });
  // The other thread posts nothing and wakes nobody, so the wait must look at its condition again
  // by itself. A wait that slept until the next event would hang here.
  WaitWhilePumping([&] { return flag.load(); });
  other.join();
  EXPECT_TRUE(flag);
}

TEST_F(ScanThreads, WaitEndsOnAWakeWithoutWaitingForItsSlice) {
  // The slice is an hour: only the wake can end this wait (a lost wake hangs the test).
  std::atomic<bool> flag{false};
  // Taken on the thread that is going to wait, before the other thread exists, because this is the
  // thread to be woken.
  const std::function<void()> wake = WakeThisThread();
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    flag = true;
    // The flag is set first: a wait woken before that would see false and go back to sleep for the
    // hour.
    wake();
  });
  WaitWhilePumping([&] { return flag.load(); }, 3600 * 1000);
  other.join();
  EXPECT_TRUE(flag);
}

TEST_F(ScanThreads, WaitHandlesEventsMeanwhile) {
  bool fired = false;
  QTimer::singleShot(5, [&] { fired = true; });
  // The timer's callback runs on this same thread, so the condition can only come true if the wait
  // handles events. That is also why a plain bool is enough.
  WaitWhilePumping([&] { return fired; });
  EXPECT_TRUE(fired);
}

TEST_F(ScanThreads, HandOverRunsOnTheGuiThreadAndWaits) {
  TGuiHandOver handOver;
  QThread* gui = QThread::currentThread();
  QThread* ranOn = nullptr;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    handOver.Call([&] { ranOn = QThread::currentThread(); });
    returned = true;  // only after the GUI thread ran the call
  });
  // A plain join in place of this wait would deadlock: the worker waits for this thread to run the
  // call, and this thread would wait for the worker.
  WaitWhilePumping([&] { return returned.load(); });
  worker.join();
  EXPECT_EQ(ranOn, gui);

  bool direct = false;
  handOver.Call([&] { direct = true; });  // no event loop needed on the GUI thread
  EXPECT_TRUE(direct);
}

TEST_F(ScanThreads, HandOverGoneReleasesAWaitingThread) {
  auto handOver = std::make_unique<TGuiHandOver>();
  std::atomic<bool> calling{false}, returned{false};
  bool ran = false;
  std::thread worker([&] {
    calling = true;
    // Nothing pumps events in this test, so the posted call cannot run. Destroying the hand-over
    // is what lets the worker return, with its function dropped rather than run late.
    handOver->Call([&] { ran = true; });
    returned = true;
  });
  while (!calling) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the call be posted
  handOver.reset();                                            // e.g. the window goes away first
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(ran);
}

TEST_F(ScanThreads, ThreadReadsRollsUpAndFilters) {
  TTempTree tree;
  tree.File("a/one.txt", 100);
  tree.File("a/two.bin", 20);
  tree.File("b/three.txt", 3);
  tree.Folder("c");
  struct Case {
    const char* include;
    uint64_t bytes;
    int32_t files;
  };
  // All three files hold 100 + 20 + 3 = 123 bytes. "*.txt" leaves out a/two.bin, so 100 + 3 = 103
  // bytes in two files remain. The totals at the root prove that sizes from a and b were rolled
  // up.
  for (const Case c : {Case{"", 123, 3}, Case{"*.txt", 103, 2}}) {
    SCOPED_TRACE(c.include);
    auto reader = TNTFS_FILES::CreateSlow(tree.Path());
    TMFTThread t(reader.get());
    // Set before Resume, so the filter is in place when the scan starts.
    t.FilterInclude = QString::fromUtf8(c.include).toStdU16String();
    t.Resume();
    WaitWhilePumping([&] { return t.Terminated(); });
    ASSERT_FALSE(reader->WasError) << QString::fromStdU16String(reader->ErrorMEssage).toStdString();
    ASSERT_NE(reader->MFTRoot, nullptr);
    EXPECT_EQ(reader->MFTRoot->SubFoldersTotSize, c.bytes);
    EXPECT_EQ(reader->MFTRoot->SubFoldersNumFiles(), c.files);
  }
}

TEST_F(ScanThreads, FoldersOnlyFilterIsRecognised) {
  EXPECT_TRUE(FilterTextAsksFoldersOnly(u"=folder", false));
  // One alternative between the bars is enough to ask for folders.
  EXPECT_TRUE(FilterTextAsksFoldersOnly(u"*.txt|=folder", false));
  // The text contains "=folder", so a plain substring search would wrongly accept the negated
  // form.
  EXPECT_FALSE(FilterTextAsksFoldersOnly(u"!=folder", false));
  EXPECT_FALSE(FilterTextAsksFoldersOnly(u"=file", false));
  EXPECT_FALSE(FilterTextAsksFoldersOnly(u"", false));
}

TEST_F(ScanThreads, EveryExceptionEndsInTheReadersErrorState) {
  TTempTree tree;
  tree.File("x.txt", 1);
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char16_t* message;
  };
  // The three kinds take different ways out: a std::exception gives its own text, bad_alloc gives
  // a fixed message instead of its what(), and an int has no text at all.
  const Case cases[] = {
      {"std exception", [] { throw std::runtime_error("disk on fire"); }, u"disk on fire"},
      {"out of memory", [] { throw std::bad_alloc(); }, u"Out of memory"},
      {"anything else", [] { throw 42; }, u"Unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = TNTFS_FILES::CreateSlow(tree.Path());
    TMFTThread t(reader.get());
    // Wired by hand because no TScanThreads is used here; this is how the walk's reports reach
    // HandOver below.
    reader->OnProgress = [&t](int i, int p, int64_t f, int64_t d) { t.DoProgress(i, p, f, d); };
    // Raised from the report that the scan thread itself makes at the end of the walk
    // (walk workers report too, and must not be made to throw).
    std::thread::id scanThread;
    t.HandOver = [&](const std::function<void()>&) {
      if (std::this_thread::get_id() == scanThread) c.raise();
    };
    // Set before Execute, so the walk's own threads (made later) never see it unset.
    std::thread runner([&] {
      scanThread = std::this_thread::get_id();
      t.Execute();
    });
    // Joining without pumping works here, since the HandOver above never waits for this thread.
    runner.join();
    EXPECT_TRUE(t.Terminated());
    EXPECT_TRUE(reader->WasError);
    EXPECT_EQ(reader->ErrorMEssage, c.message);
  }
}

TEST_F(ScanThreads, SeveralSourcesReportOnTheGuiThreadAndAFailureIsNamed) {
  TTempTree good1, good2;
  good1.Wide(40, 50);
  good2.File("only.txt", 7);
  const std::u16string missing = good2.Path() + u"/no-such-folder";

  std::vector<std::unique_ptr<TNTFS_FILES>> m;
  m.push_back(TNTFS_FILES::CreateSlow(good1.Path()));
  // The failing source sits in the middle, so the checks below can tell an emptied slot from a
  // removed one.
  m.push_back(TNTFS_FILES::CreateSlow(missing));
  m.push_back(TNTFS_FILES::CreateSlow(good2.Path()));
  std::vector<TNTFS_FILES*> readers;
  for (auto& r : m) readers.push_back(r.get());

  TGuiHandOver handOver;
  TScanThreads threads;
  int reports = 0;
  bool offGuiThread = false;
  TCombinedProgress last;
  // The callback changes plain variables without a lock; that holds because it runs on the GUI
  // thread, which the test checks as well.
  threads.Start(readers, {false, false, false}, {}, handOver.AsFunction(), [&] {
    offGuiThread |= QThread::currentThread() != handOver.thread();
    ++reports;
    last = CombineScanProgress(threads.Reports());
  });
  threads.WaitForAll();
  EXPECT_EQ(threads.Unfinished(), 0);
  threads.Clear();
  EXPECT_GT(reports, 0);
  EXPECT_FALSE(offGuiThread);
  // The combined count is 2000 files from the first tree plus 1 from the last. It is reached only
  // if the closing report of both scans is shown before WaitForAll returns.
  EXPECT_EQ(last.Files, 40 * 50 + 1) << "the final reports of both good sources";

  int failures = 0;
  const std::optional<QString> line = RemoveFailedSources(m, English, &failures);
  EXPECT_EQ(failures, 1);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->startsWith("Error: Cannot walk folder ")) << line->toStdString();
  EXPECT_TRUE(line->endsWith(" [" + QString::fromStdU16String(missing) + "]")) << line->toStdString();
  EXPECT_NE(m[0], nullptr);
  // The slot is emptied, not erased, so the indexes of m still match those of ds in FillUsedSpace.
  EXPECT_EQ(m[1], nullptr);
  EXPECT_NE(m[2], nullptr);

  std::vector<engine::TDiskSizeInfo> ds;
  engine::TMFT_RECORD multi;
  multi.SubFoldersTotSize = 99;  // stale: zeroed first
  FillUsedSpace(m, ds, multi);
  ASSERT_EQ(ds.size(), 3u);
  // 2000 one-byte files plus 7 bytes make 2007; keeping the stale 99 would give 2106. The empty
  // slot adds nothing.
  EXPECT_EQ(multi.SubFoldersTotSize, 40u * 50u + 7u);
  EXPECT_EQ(multi.SubFoldersTotSizeAlloc, ds[0].usedspace + ds[2].usedspace);
  EXPECT_EQ(ds[0].usedspace, m[0]->MFTRoot->SubFoldersTotSizeAlloc);
  EXPECT_EQ(ds[1].usedspace, 0u);
}

TEST_F(ScanThreads, CsvCapacityBlockReplacesMeasuredSizes) {
  TTempTree tree;
  tree.File("f", 10);
  std::vector<std::unique_ptr<TNTFS_FILES>> m;
  m.push_back(TNTFS_FILES::CreateSlow(tree.Path()));
  // Read on this thread without a scan thread; the records must be there before CalculateDirSizes
  // can add them up.
  m[0]->ProcessMFTRecords(u"", u"", false, false, true);
  m[0]->CalculateDirSizes(true, false, true, false, false);
  m[0]->CSVDinfo.hastotalandfreespace = true;
  m[0]->CSVDinfo.totalspace = 1000;
  m[0]->CSVDinfo.freespace = 400;
  std::vector<engine::TDiskSizeInfo> ds(1);
  ds[0].totalspace = 5;
  engine::TMFT_RECORD multi;
  FillUsedSpace(m, ds, multi);
  EXPECT_EQ(ds[0].totalspace, 1000u);
  EXPECT_EQ(ds[0].freespace, 400u);
  // Used space still comes from the walk, not from 1000 - 400 = 600.
  EXPECT_EQ(ds[0].usedspace, m[0]->MFTRoot->SubFoldersTotSizeAlloc);
}

TEST_F(ScanThreads, CancelEndsTheScanWithWhatWasRead) {
  TTempTree tree;
  tree.Wide(200, 50);
  auto reader = TNTFS_FILES::CreateSlow(tree.Path());
  TGuiHandOver handOver;
  TScanThreads threads;
  // Cancels from inside a report, while the scan thread is still waiting for that hand-over to
  // return.
  threads.Start({reader.get()}, {false}, {}, handOver.AsFunction(), [&] { threads.CancelAll(); });
  threads.WaitForAll();
  threads.Clear();
  EXPECT_TRUE(reader->Cancelled());
  EXPECT_FALSE(reader->WasError);
  ASSERT_NE(reader->MFTRoot, nullptr);
  // Only an upper bound of 10000 files can be checked, as how far the walk got before the cancel
  // depends on timing.
  EXPECT_LE(reader->MFTRoot->SubFoldersNumFiles(), 200 * 50);
}

TEST_F(ScanThreads, FreeingRunningThreadsCancelsAndWaitsWhileServingHandOvers) {
  // The window closing mid-scan: the threads may be waiting in a hand-over right now;
  // freeing them must neither deadlock nor leave a thread on a freed reader.
  TTempTree tree;
  tree.Wide(200, 50);
  auto reader = TNTFS_FILES::CreateSlow(tree.Path());
  TGuiHandOver handOver;
  int reports = 0;
  {
    // The reader and the hand-over are declared outside this block, so both outlive the threads
    // that use them.
    TScanThreads threads;
    threads.Start({reader.get()}, {false}, {}, handOver.AsFunction(), [&] { ++reports; });
  }
  EXPECT_TRUE(reader->Cancelled());
  // The callback leads to a thread object that is gone by now, so it must not stay on the reader.
  EXPECT_FALSE(reader->OnProgress);
  reader.reset();
}

TEST_F(ScanThreads, ReportsCarryEachReadersRecordCountForTheWeighting) {
  TTempTree tree;
  auto small = TNTFS_FILES::CreateSlow(tree.Path()), large = TNTFS_FILES::CreateSlow(tree.Path());
  small->NumMFTRecords = 1000;
  large->NumMFTRecords = 3000;
  TScanThreads threads;
  // Put into tm directly instead of through Start, so no scan runs and the only reports are those
  // made below.
  threads.tm.push_back(std::make_unique<TMFTThread>(small.get()));
  threads.tm.push_back(std::make_unique<TMFTThread>(large.get()));
  threads.tm[0]->DoProgress(0, 50, 7, 1);
  // (50 + 0) / 2 = 25. Weighting by records would give 50 * 1000 / 4000, about 12.
  EXPECT_EQ(CombineScanProgress(threads.Reports()).Percent, 25) << "a reader not heard from yet: plain mean";
  threads.tm[1]->DoProgress(1, 10, 3, 2);
  const TCombinedProgress p = CombineScanProgress(threads.Reports());
  // Both have reported, so records weigh: (50 * 1000 + 10 * 3000) / 4000 = 20, where the plain
  // mean would be 30. Files and folders are simply added.
  EXPECT_EQ(p.Percent, 20);
  EXPECT_EQ(p.Files, 10);
  EXPECT_EQ(p.Folders, 3);
}

TEST_F(ScanThreads, CloseReportsAreKeptAndShownFromTheWait) {
  struct TReport {
    int64_t AtMs;
    int Percent;
  };
  struct TCase {
    const char* What;
    std::vector<TReport> Reports;
    int HandedOver;  // hand-overs made
    bool Kept;       // a report left for SyncPendingProgress
  };
  // The spacing is 20 ms from the last hand-over, not from the last report: after one at 1000, a
  // report at 1019 is kept and one at 1020 goes, though another came at 1015.
  const TCase cases[] = {
      {"the first report goes at once", {{1000, 5}}, 1, false},
      {"reports within the spacing are kept", {{1000, 5}, {1005, 6}, {1019, 7}}, 1, true},
      {"the spacing after the last hand-over", {{1000, 5}, {1015, 6}, {1020, 7}}, 2, false},
      {"100 % always goes", {{1000, 5}, {1001, 100}}, 2, false},
      {"a later hand-over takes a kept report along", {{1000, 5}, {1010, 6}, {1030, 7}}, 2, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTempTree tree;
    auto reader = TNTFS_FILES::CreateSlow(tree.Path());
    TMFTThread t(reader.get());
    int64_t now = 0;
    int handedOver = 0, shown = 0, shownPercent = -1;
    t.NowMs = [&] { return now; };
    // Runs the function at once on this thread, so the counts are exact and no events need
    // pumping.
    t.HandOver = [&](const std::function<void()>& fn) {
      ++handedOver;
      fn();
    };
    t.OnSyncProgress = [&] {
      ++shown;
      shownPercent = t._percent.load();
    };
    for (const TReport& r : c.Reports) {
      now = r.AtMs;
      // The file count is ten times the percentage, so the check at the end can tell which report
      // was stored last.
      t.DoProgress(0, r.Percent, r.Percent * 10, 1);
    }
    EXPECT_EQ(handedOver, c.HandedOver);
    // Shows a kept report and returns whether there was one, so the second call must find nothing.
    EXPECT_EQ(t.SyncPendingProgress(), c.Kept);
    EXPECT_FALSE(t.SyncPendingProgress()) << "shown once";
    EXPECT_EQ(shown, c.HandedOver + (c.Kept ? 1 : 0));
    EXPECT_EQ(shownPercent, c.Reports.back().Percent) << "the last report is what is shown";
    EXPECT_EQ(t._numfiles.load(), c.Reports.back().Percent * 10);
  }
}

TEST_F(ScanThreads, WaitForAllShowsAReportKeptLast) {
  TTempTree tree;
  auto reader = TNTFS_FILES::CreateSlow(tree.Path());
  TGuiHandOver handOver;
  TScanThreads threads;
  threads.tm.push_back(std::make_unique<TMFTThread>(reader.get()));
  TMFTThread& t = *threads.tm[0];
  int shownPercent = -1;
  // The clock stands still, so after the first hand-over only a 100 % report can still go through.
  t.NowMs = [] { return int64_t(500); };
  t.HandOver = handOver.AsFunction();
  t.OnSyncProgress = [&] { shownPercent = t._percent.load(); };
  reader->OnProgress = [&t](int i, int p, int64_t f, int64_t d) { t.DoProgress(i, p, f, d); };
  t.Execute();  // on this thread: the walk's last report (100 %) is handed over
  ASSERT_EQ(shownPercent, 100);
  t.DoProgress(0, 99, 1, 1);  // kept: no time has passed
  EXPECT_EQ(shownPercent, 100);
  // The thread has already finished, so there is nothing to wait for; the kept 99 must be shown
  // all the same.
  threads.WaitForAll();
  EXPECT_EQ(shownPercent, 99);
}

TEST(ScanState, GuardClearsOnEveryWayOut) {
  bool scanInProgress = false;
  try {
    // The exception leaves the block before any later statement could reset the flag, so only the
    // guard's destructor, run during unwinding, can clear it.
    TScanInProgressGuard guard(scanInProgress);
    EXPECT_TRUE(scanInProgress);
    throw std::runtime_error("reader could not be created");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(scanInProgress);
}

}  // namespace
}  // namespace quarnel::mainwindow
