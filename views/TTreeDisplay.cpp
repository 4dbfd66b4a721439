/*
 * Turns a day count into cell text by splitting local time into whole days and milliseconds.
 */
#include "views/TTreeDisplay.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <cmath>

namespace quarnel::views {

QString TTreeDisplay::FormatDate(double utc, const QLocale& locale) const {
  const double local = UTCToLocalTime ? UTCToLocalTime(utc) : utc;
  // A failed conversion yields 0, so it ends up blank here too.
  if (!std::isfinite(local) || std::trunc(local) == 0) return {};
  double days = std::floor(local);
  qint64 ms = std::llround((local - days) * 86400000.0);
  // Rounding can fill the day: 2.9999999999 gives 86400000 ms, carried to day 3 at 0 ms, since
  // QTime cannot hold 24:00.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += 1;
  }
  // The long time form without a zone name: stored dates carry none.
  QString timeForm = locale.timeFormat(QLocale::LongFormat);
  timeForm.remove(QLatin1Char('t'));
  const QDate d = QDate(1899, 12, 30).addDays(qint64(days));
  const QTime t = QTime::fromMSecsSinceStartOfDay(int(ms));
  return locale.toString(d, QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(t, timeForm.trimmed());
}

}  // namespace quarnel::views
