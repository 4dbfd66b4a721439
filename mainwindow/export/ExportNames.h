#pragma once
// The file names of the exports, the treemap image and the table dump: the start-time
// placeholders, the numbered files of a several-source export, the forced extensions.

#include <QString>

namespace quarnel::mainwindow {

// Every "%d" (any case) becomes the start date as yyyymmdd, then every "%t" its time as
// HHnnss; startTime is local days since 1899-12-30.
QString ReplaceStartTime(QString name, double startTime);
// The k-th file (k from 2) of an export: "_" and k - 1 before the extension.
QString NumberedExportName(const QString& name, int k);
// ".png" in place of another extension, or added.
QString WithPngExtension(const QString& name);
// ".mft" added to a name without extension.
QString WithDumpExtension(const QString& name);
// The stamp of default names: yyyymmddhhnnss of a local time.
QString DateTimeStamp(double localTime);
// The same stamp of the current local time.
QString NowStamp();

}  // namespace quarnel::mainwindow
