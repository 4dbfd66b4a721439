#include "mainwindow/export/ExportNames.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>

namespace quarnel::mainwindow {

namespace {

struct TStamp {
  QString date, time;
};

TStamp StampOf(double localTime) {
  const long long ms = std::llround(localTime * 86400000.0);
  long long day = ms / 86400000 - (ms % 86400000 < 0 ? 1 : 0);
  const long long secs = (ms - day * 86400000) / 1000;
  // Civil date of a day count from 1899-12-30.
  long long z = day - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  const int y = int(yoe + era * 400 + (m <= 2));
  const auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return {QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0')) + two(m) + two(d),
          two(secs / 3600) + two(secs / 60 % 60) + two(secs % 60)};
}

int ExtensionAt(const QString& name) {
  const int dot = name.lastIndexOf(u'.');
  const int slash = name.lastIndexOf(u'/');
  return dot > slash + 1 ? dot : -1;
}

}  // namespace

QString ReplaceStartTime(QString name, double startTime) {
  const TStamp s = StampOf(startTime);
  name.replace(QStringLiteral("%d"), s.date, Qt::CaseInsensitive);
  name.replace(QStringLiteral("%t"), s.time, Qt::CaseInsensitive);
  return name;
}

QString NumberedExportName(const QString& name, int k) {
  const int at = ExtensionAt(name);
  const QString suffix = u'_' + QString::number(k - 1);
  return at < 0 ? name + suffix : name.left(at) + suffix + name.mid(at);
}

QString WithPngExtension(const QString& name) {
  const int at = ExtensionAt(name);
  if (at >= 0 && name.mid(at).compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0) return name;
  return (at < 0 ? name : name.left(at)) + QStringLiteral(".png");
}

QString WithDumpExtension(const QString& name) {
  return ExtensionAt(name) < 0 ? name + QStringLiteral(".mft") : name;
}

QString DateTimeStamp(double localTime) {
  const TStamp s = StampOf(localTime);
  return s.date + s.time;
}

}  // namespace quarnel::mainwindow

namespace quarnel::mainwindow {

QString NowStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")); }

}  // namespace quarnel::mainwindow
