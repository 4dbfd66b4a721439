#pragma once
// The table dump of a batch run: the source is what the source list offers as an NTFS drive,
// a mount point of an NTFS volume or the volume's device; its master file table is read raw
// and written whole to the file, or nothing is written. GUI thread (no window shows).

#include <QString>
#include <string>

namespace quarnel::mainwindow {

// The NTFS device a source names, or an empty text with why in error.
std::string NtfsDeviceOf(const QString& source, QString& error);

// An error text, or empty when the dump was written.
QString RunBatchDump(const QString& source, const QString& fileName);

}  // namespace quarnel::mainwindow
