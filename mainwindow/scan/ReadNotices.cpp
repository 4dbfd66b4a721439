/*
 * Builds the lines from the reader's own count, folder list and warnings, and leaves the list
 * empty when none of them has anything to tell.
 */
#include "mainwindow/scan/ReadNotices.h"

#include "engine/records/RecordOps.h"
#include "engine/records/TReadState.h"

namespace quarnel::mainwindow {

QStringList ReadNoticeLines(const engine::TNTFS_FILES& reader) {
  QStringList lines;
  const QString source = QString::fromStdU16String(reader.FSource);
  const size_t unread = reader.UnreadFolderCount();
  // The headline takes its number from UnreadFolderCount, the indented lines come from
  // FUnreadFolders; warnings are added whether or not a folder was unread.
  if (unread > 0) {
    lines << QStringLiteral("Quarnel: %1: %2 %3 could not be read")
                 .arg(source)
                 .arg(unread)
                 .arg(unread == 1 ? QStringLiteral("folder") : QStringLiteral("folders"));
    for (const engine::PMFT_RECORD r : reader.FUnreadFolders)
      lines << QStringLiteral("  %1: %2").arg(QString::fromStdU16String(engine::GetRecordPath(*r)),
                                             QString::fromUtf8(engine::ReadStateReason(r->ReadState)));
  }
  for (const std::u16string& w : reader.Warnings)
    lines << QStringLiteral("Quarnel: %1: warning: %2").arg(source, QString::fromStdU16String(w));
  return lines;
}

}  // namespace quarnel::mainwindow
