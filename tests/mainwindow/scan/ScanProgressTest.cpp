/*
 * Checks the arithmetic and the texts of a running scan without a window or a real scan. Tables
 * and fixed time points go into plain functions: the reports of several threads become one
 * percentage and two counts, a small bar state decides whether a report is shown, and status texts
 * are built from numbers, a locale and a lookup function. The last test marks a hand-made record
 * tree with an unread folder and a warning and reads them back as lines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mainwindow/scan/ReadNotices.h"
#include "mainwindow/scan/ScanProgress.h"
#include "tests/engine/rollup/TreeFixture.h"

namespace quarnel::mainwindow {
namespace {

using namespace std::chrono_literals;

// A lookup that changes nothing, so the expected texts can be written out in English.
QString English(const char* s) { return QString::fromUtf8(s); }

TEST(CombineScanProgress, WeightsByRecordsOrAveragesAndCaps) {
  struct Case {
    const char* what;
    // Each entry is percent, files, folders and record count; a count of 0 means unknown.
    std::vector<TThreadProgress> threads;
    int32_t percent;
  };
  // Counts of 1000 and 3000 weigh 0.25 and 0.75; a single unknown count drops the weights. The
  // plain mean is cut, not rounded: (50 + 25) / 2 = 37.5 gives 37, and 299 / 3 gives 99.
  const Case cases[] = {
      // 50 x 0.25 = 12.5 -> 12 and 10 x 0.75 = 7.5 -> 8: halves go to the even neighbour.
      {"weighted, halves to even", {{50, 0, 0, 1000}, {10, 0, 0, 3000}}, 20},
      {"weighted, 2.5 rounds down", {{10, 0, 0, 1000}, {0, 0, 0, 3000}}, 2},
      {"one count unknown: truncated mean", {{50, 0, 0, 1000}, {25, 0, 0, 0}}, 37},
      {"no counts: mean", {{99, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 0, 0}}, 99},
      {"all done", {{100, 0, 0, 7}, {100, 0, 0, 9}}, 100},
      {"a reader past 100 is capped", {{250, 0, 0, 0}}, 100},
      {"weighted past 100 is capped", {{150, 0, 0, 1}, {150, 0, 0, 1}}, 100},
      {"no threads", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CombineScanProgress(c.threads).Percent, c.percent);
  }
}

TEST(CombineScanProgress, SumsFilesAndFolders) {
  // The large count does not fit 32 bits, so the sum has to be formed in 64.
  const std::vector<TThreadProgress> threads = {{10, 5, 2, 0}, {20, 7000000000LL, 3, 0}};
  const TCombinedProgress p = CombineScanProgress(threads);
  EXPECT_EQ(p.Files, 7000000005LL);
  EXPECT_EQ(p.Folders, 5);
}

TEST(ApplyScanProgress, RisingAtOnceOthersOncePerSecond) {
  const auto t0 = TProgressClock::time_point{} + 100s;
  TProgressBarState bar;
  bar.LastProgressUpdate = t0;

  EXPECT_TRUE(ApplyScanProgress(bar, 5, t0 + 1ms)) << "a rising percent is shown at once";
  EXPECT_EQ(bar.Position, 5);
  EXPECT_EQ(bar.Tag, 5);
  EXPECT_FALSE(ApplyScanProgress(bar, 5, t0 + 500ms)) << "same percent within a second";
  // The last update was at 1 ms, as a refused call does not move it. So 1001 ms is exactly 1000 ms
  // later, and 1002 ms is past the limit and lets a lower percent through.
  EXPECT_FALSE(ApplyScanProgress(bar, 3, t0 + 1001ms)) << "exactly one second is still within";
  EXPECT_EQ(bar.Position, 5);
  EXPECT_TRUE(ApplyScanProgress(bar, 3, t0 + 1002ms)) << "after a second the counts are shown again";
  EXPECT_EQ(bar.Position, 3);
  EXPECT_EQ(bar.LastProgressUpdate, t0 + 1002ms);

  EXPECT_TRUE(ApplyScanProgress(bar, 100, t0 + 1003ms));
  EXPECT_EQ(bar.Maximum, 100);
  EXPECT_EQ(bar.Position, 100);
  EXPECT_EQ(bar.Tag, 101);
  EXPECT_TRUE(ApplyScanProgress(bar, 100, t0 + 1004ms)) << "100 is always shown";
}

TEST(ScanTexts, ProgressFailureAndCompletion) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(FormatScanProgressText(1234, 56789, English, us), "Scanning (Folders: 1,234  Files: 56,789)");
  EXPECT_EQ(FormatScanFailureText("Cannot walk folder /x: No such file or directory", "/x", English),
            "Error: Cannot walk folder /x: No such file or directory [/x]");
  EXPECT_EQ(FormatScanCompleteText(1234, false, English, us), "Scan Complete 1.23 Seconds");
  // 4321004 ms gives 4321.00: seconds keep two decimals and, unlike the counts, get no thousands
  // separator.
  EXPECT_EQ(FormatScanCompleteText(4321004, true, English, us), "Scan Complete 4321.00 Seconds (Cancelled)");
  const QLocale de(QLocale::German, QLocale::Germany);
  EXPECT_EQ(FormatScanProgressText(1234, 0, English, de), "Scanning (Folders: 1.234  Files: 0)");

  // Every word, and the reader's message, goes through the lookup.
  auto upper = [](const char* s) { return QString::fromUtf8(s).toUpper(); };
  // The source path does not go through the lookup and keeps its case.
  EXPECT_EQ(FormatScanFailureText("bad", "/src", upper), "ERROR: BAD [/src]");
  EXPECT_EQ(FormatScanCompleteText(0, true, upper, us), "SCAN COMPLETE 0.00 SECONDS (CANCELLED)");
}

TEST(ScanTexts, WhatAReadCouldNotTake) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const std::u16string cut = u"The dump file has no trailer: it may be cut short";
  struct Row {
    int64_t unread;
    std::vector<std::u16string> warnings;
    const char* text;
  };
  // Unread folders come first, then the warnings in their order, joined by " - ". A count of 1
  // takes the singular, and with nothing to tell the text is empty.
  const Row rows[] = {
      {0, {}, ""},
      {1, {}, "1 folder could not be read"},
      {1234, {}, "1,234 folders could not be read"},
      {0, {cut}, "The dump file has no trailer: it may be cut short"},
      {3, {cut, u"w2"}, "3 folders could not be read - The dump file has no trailer: it may be cut short - w2"},
  };
  for (const Row& row : rows) EXPECT_EQ(FormatReadNotices(row.unread, row.warnings, English, us), row.text);
  auto upper = [](const char* s) { return QString::fromUtf8(s).toUpper(); };
  EXPECT_EQ(FormatReadNotices(2, {}, upper, us), "2 FOLDERS COULD NOT BE READ");
}

}  // namespace
}  // namespace quarnel::mainwindow

namespace quarnel::mainwindow {
namespace {

TEST(ScanTexts, ReadNoticeLinesForABatchRun) {
  engine::test::TTreeFixture t;
  engine::PMFT_RECORD root = t.Root(u"/data");
  engine::PMFT_RECORD locked = t.Dir(root, u"locked");
  EXPECT_TRUE(ReadNoticeLines(t.R()).isEmpty());
  t->FSource = u"/data";
  // Yields two of the lines below: the count for the source, and an indented one with the folder's
  // path and the reason derived from EACCES.
  t->MarkUnreadFolder(*locked, EACCES);
  t->AddWarning(u"The dump file has no trailer");
  EXPECT_EQ(ReadNoticeLines(t.R()),
            (QStringList{"Quarnel: /data: 1 folder could not be read",
                         "  /data/locked: This folder could not be read: permission denied",
                         "Quarnel: /data: warning: The dump file has no trailer"}));
}

}  // namespace
}  // namespace quarnel::mainwindow
