#pragma once
// The data of items dragged out of a view: the file URIs as text/uri-list and in the file
// managers' copy form, made only when the receiver first asks, from the paths the view's owner
// names then. GUI thread only; owned by the drag.

#include <QMimeData>
#include <QStringList>
#include <functional>

namespace quarnel::commands {

class TFileDragData : public QMimeData {
  Q_OBJECT

public:
  explicit TFileDragData(std::function<QStringList()> paths) : FPaths(std::move(paths)) {}

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
  std::function<QStringList()> FPaths;
  mutable std::unique_ptr<QMimeData> FMade;
  mutable bool FTried = false;
};

}  // namespace quarnel::commands
