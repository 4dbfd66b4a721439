/*
 * Answers requests for two file formats from a single QMimeData, built on first use and kept.
 */
#include "commands/shell/TFileDragData.h"

#include "commands/shell/ShellOperations.h"

namespace quarnel::commands {

QStringList TFileDragData::formats() const {
  return {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")};
}

QVariant TFileDragData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (!formats().contains(mimeType)) return QMimeData::retrieveData(mimeType, type);
  if (!FTried) {
    // Set before the build, so an empty outcome is kept too and FPaths runs at most once.
    FTried = true;
    if (FPaths) FMade = MakeFileClipboardData(ItemsFromPaths(FPaths()), false);
  }
  return FMade ? QVariant(FMade->data(mimeType)) : QVariant();
}

}  // namespace quarnel::commands
