#include "mainwindow/scan/ScanProgress.h"

#include <QStringList>

#include <cmath>

namespace quarnel::mainwindow {

namespace {

// Half to even, whatever rounding mode the thread runs in.
int64_t RoundHalfEven(double x) {
  double r = std::round(x);  // halves away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5 && std::fmod(r, 2.0) != 0.0) r -= std::copysign(1.0, x);
  return static_cast<int64_t>(r);
}

}  // namespace

TCombinedProgress CombineScanProgress(std::span<const TThreadProgress> threads) {
  TCombinedProgress out;
  if (threads.empty()) return out;
  bool allKnown = true;
  int64_t totalRecords = 0;
  int64_t percentSum = 0;
  for (const TThreadProgress& t : threads) {
    out.Files += t.NumFiles;
    out.Folders += t.NumDirs;
    percentSum += t.Percent;
    if (t.NumMFTRecords <= 0)
      allKnown = false;
    else
      totalRecords += t.NumMFTRecords;
  }
  int64_t percent = 0;
  if (allKnown) {
    for (const TThreadProgress& t : threads)
      percent += RoundHalfEven(t.Percent *
                               (static_cast<double>(t.NumMFTRecords) / static_cast<double>(totalRecords)));
  } else {
    percent = percentSum / static_cast<int64_t>(threads.size());
  }
  // A reader that reports more than 100 must not push the bar past its end.
  if (percent > 100) percent = 100;
  out.Percent = static_cast<int32_t>(percent);
  return out;
}

bool ApplyScanProgress(TProgressBarState& bar, int32_t percent, TProgressClock::time_point now) {
  if (percent != 100 && percent <= bar.Tag && now - bar.LastProgressUpdate <= std::chrono::seconds(1))
    return false;
  if (percent < bar.Maximum) {
    bar.Position = percent;
    bar.Tag = percent;
  } else {
    // The design steps past the end and back so the bar draws full at once; a Qt bar
    // ignores a value beyond its maximum, so what stays is a full bar and the raised tag.
    bar.Tag = percent + 1;
    bar.Maximum = percent;
    bar.Position = percent;
  }
  bar.LastProgressUpdate = now;
  return true;
}

QString FormatScanProgressText(int64_t folders, int64_t files, const TTranslateFn& tr,
                               const QLocale& locale) {
  return QStringLiteral("%1 (%2: %3  %4: %5)")
      .arg(tr("Scanning"), tr("Folders"), locale.toString(static_cast<qlonglong>(folders)), tr("Files"),
           locale.toString(static_cast<qlonglong>(files)));
}

QString FormatScanFailureText(const QString& message, const QString& source, const TTranslateFn& tr) {
  const QByteArray key = message.toUtf8();
  return tr("Error") + QStringLiteral(": ") + tr(key.constData()) + QStringLiteral(" [") + source +
         QStringLiteral("]");
}

QString FormatScanCompleteText(int64_t milliseconds, bool cancelled, const TTranslateFn& tr,
                               const QLocale& locale) {
  QLocale plain = locale;  // "%1.2f" groups no digits
  plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
  QString text = tr("Scan Complete") + QLatin1Char(' ') +
                 plain.toString(static_cast<double>(milliseconds) / 1000.0, 'f', 2) + QLatin1Char(' ') +
                 tr("Seconds");
  if (cancelled) text += QStringLiteral(" (") + tr("Cancelled") + QLatin1Char(')');
  return text;
}

QString FormatReadNotices(int64_t unreadFolders, std::span<const std::u16string> warnings, const TTranslateFn& tr,
                          const QLocale& locale) {
  QStringList parts;
  if (unreadFolders == 1) parts << tr("1 folder could not be read");
  if (unreadFolders > 1)
    parts << tr("%1 folders could not be read").arg(locale.toString(static_cast<qlonglong>(unreadFolders)));
  for (const std::u16string& w : warnings) {
    const QByteArray key = QString::fromStdU16String(w).toUtf8();
    parts << tr(key.constData());
  }
  return parts.join(QStringLiteral(" - "));
}

}  // namespace quarnel::mainwindow
