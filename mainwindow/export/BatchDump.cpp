#include "mainwindow/export/BatchDump.h"

#include <QDir>
#include <QFileInfo>

#include <string>

#include "engine/TNTFS_FILES.h"
#include "platform/drives/TDriveTable.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

std::string NtfsDeviceOf(const QString& source, QString& error) {
  std::string path = platform::Utf16ToUtf8(QDir::cleanPath(QFileInfo(source).absoluteFilePath()).toStdU16String());
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const platform::TDriveTable drives = platform::TDriveTable::Current();
  for (const platform::TDrive& d : drives.Drives()) {
    if (!d.isNtfs || (d.root != path && d.source != path)) continue;
    return d.source;
  }
  error = QStringLiteral("\"%1\" is no NTFS drive: name the mount point of an NTFS volume or its device")
              .arg(source);
  return {};
}

QString RunBatchDump(const QString& source, const QString& fileName) {
  QString error;
  const std::string device = NtfsDeviceOf(source, error);
  if (device.empty()) return error;
  try {
    engine::TSourceDescriptor d;
    d.Kind = engine::TSourceKind::Volume;
    d.Path = device;
    engine::TNTFS_FILES reader(d);
    const std::string failed =
        reader.SaveDumpToFile(platform::Utf16ToUtf8(fileName.toStdU16String()), true);
    return failed.empty() ? QString() : QString::fromStdString(failed);
  } catch (const std::exception& e) {
    return QStringLiteral("cannot read the NTFS drive \"%1\" (%2): %3")
        .arg(source, QString::fromStdString(device), QString::fromUtf8(e.what()));
  }
}

}  // namespace quarnel::mainwindow
