// The folder chooser: the translated accept word, and a starting folder that means something.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include "app/ui/TQtFileDialogs.h"

namespace quarnel::app {
namespace {

TEST(FolderDialog, AcceptWordAndStartingFolder) {
  QTemporaryDir dir;
  QFile file(dir.filePath("x.csv"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  SetChooseFolderAcceptLabel(QStringLiteral("Auswählen"));
  struct Case {
    QString start, opens;
  } const cases[] = {
      {dir.path(), dir.path()},
      {QString(), QDir::homePath()},             // nothing shown yet
      {dir.filePath("x.csv"), QDir::homePath()},  // a file, or a device, is no folder to open
      {QStringLiteral("/nonexistent/quarnel"), QDir::homePath()},
  };
  for (const Case& c : cases) {
    QFileDialog dialog;
    ConfigureFolderDialog(dialog, c.start);
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Auswählen"));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(c.opens).canonicalPath()) << c.start.toStdString();
  }
  SetChooseFolderAcceptLabel(QString());
}

}  // namespace
}  // namespace quarnel::app
