#pragma once
// The combined progress of a scan over several sources and the throttled progress display:
// pure functions over numbers and texts, so the window only copies their results onto its
// progress bar and status line. GUI thread (they touch no shared state).

#include <QLocale>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace quarnel::mainwindow {

// The last report of one scan thread, and its reader's record count (0: not known).
struct TThreadProgress {
  int32_t Percent = 0;
  int64_t NumFiles = 0;
  int64_t NumDirs = 0;
  int64_t NumMFTRecords = 0;
};

struct TCombinedProgress {
  int32_t Percent = 0;
  int64_t Files = 0;
  int64_t Folders = 0;
};

// Files and folders are summed. When every reader knows its record count, each percent is
// weighted by its reader's share of all records (each term rounded half to even); otherwise
// the percents are averaged, truncating. The result is capped at 100.
TCombinedProgress CombineScanProgress(std::span<const TThreadProgress> threads);

using TProgressClock = std::chrono::steady_clock;

// What the progress bar shows: its position and maximum, and in Tag the last percent shown.
struct TProgressBarState {
  int32_t Position = 0;
  int32_t Maximum = 100;
  int32_t Tag = 0;
  TProgressClock::time_point LastProgressUpdate{};
};

// Applies one combined report to the bar. A report that is not 100, does not rise above the
// last percent shown and comes within a second of the last change is dropped (false); the
// caller then leaves the status line alone too.
bool ApplyScanProgress(TProgressBarState& bar, int32_t percent, TProgressClock::time_point now);

using TTranslateFn = std::function<QString(const char* english)>;

// "Scanning (Folders: 1,234  Files: 56,789)", counts with the locale's group separators.
QString FormatScanProgressText(int64_t folders, int64_t files, const TTranslateFn& tr,
                               const QLocale& locale = QLocale());

// The status line of a source that could not be opened or read:
// "Error: <message> [<source>]"; the message passes through the translation too.
QString FormatScanFailureText(const QString& message, const QString& source, const TTranslateFn& tr);

// "Scan Complete 1.23 Seconds", with " (Cancelled)" appended when the first reader was
// cancelled; the seconds with two decimals in the locale's form.
QString FormatScanCompleteText(int64_t milliseconds, bool cancelled, const TTranslateFn& tr,
                               const QLocale& locale = QLocale());

// What the reads could not take, to follow "Scan Complete": "3 folders could not be read"
// and each warning of a read, joined by " - "; empty when every read was whole.
QString FormatReadNotices(int64_t unreadFolders, std::span<const std::u16string> warnings, const TTranslateFn& tr,
                          const QLocale& locale = QLocale());

}  // namespace quarnel::mainwindow
