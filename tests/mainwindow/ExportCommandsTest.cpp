// The window's exports and its start-up target, offscreen, on a real folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>

#include "app/ui/MessageBox.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/export/ExportDialogs.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {
namespace {

using test::TTempTree;

void Settle(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class ExportCommands : public ::testing::Test {
protected:
  void SetUp() override {
    test::EnsureApp();
    app::SetMessageBoxService(&Boxes);
    Tree.File("docs/report.txt", 1000);
    Tree.File("docs/notes", 10);
    Tree.File("big.bin", 5000);
    TMainWindowStart start;
    start.StartupTarget = QString::fromStdU16String(Tree.Path());
    w = std::make_unique<TfrmQuarnelMain>(std::move(start));
    auto load = w->ScanHooks.LoadTree;
    w->ScanHooks.LoadTree = [this, load] {
      ++Scans;
      if (load) load();
    };
  }
  void TearDown() override {
    w.reset();
    app::SetMessageBoxService(nullptr);
  }
  void ShowAndScan() {
    w->show();
    Settle([this] { return Scans > 0 && !w->IsScanInProgress(); });
    ASSERT_EQ(Scans, 1);
  }
  // Runs body on the next modal dialog once it shows.
  template <class Dialog>
  void OnDialog(std::function<void(Dialog&)> body) {
    QTimer::singleShot(0, [body] {
      Settle([] { return qobject_cast<Dialog*>(QApplication::activeModalWidget()) != nullptr; }, 2000);
      if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) body(*d);
    });
  }

  TTempTree Tree;
  app::TMessageBoxRecorder Boxes;
  std::unique_ptr<TfrmQuarnelMain> w;
  int Scans = 0;
};

TEST_F(ExportCommands, StartupTargetIsScannedOnceWhateverActivatesTheWindow) {
  ShowAndScan();
  ASSERT_FALSE(w->Readers().empty());
  // A dialog closing, the focus coming back: the results stay.
  for (int i = 0; i < 3; ++i) {
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w.get(), &activate);
    w->hide();
    w->show();
    QApplication::processEvents();
  }
  Settle([] { return false; }, 300);
  EXPECT_EQ(Scans, 1);
}

TEST_F(ExportCommands, OptionsDialogRefusesNeitherFilesNorFoldersThenWrites) {
  ShowAndScan();
  QTemporaryDir out;
  const QString file = out.filePath(QStringLiteral("tree.csv"));
  bool warned = false;
  OnDialog<TfrmExportOptions>([&](TfrmExportOptions& d) {
    EXPECT_FALSE(d.cbSelectedOnly->isEnabled());
    d.edFilename->setText(file);
    d.cbExportFiles->setChecked(false);
    d.cbExportFolders->setChecked(false);
    d.btnOK->click();
    warned = d.isVisible() && !Boxes.requests.empty();
    d.cbExportFiles->setChecked(true);
    d.seFolderDepth->setValue(-4);
    EXPECT_EQ(d.seFolderDepth->value(), 0);
    d.btnOK->click();
  });
  w->actExport->trigger();
  EXPECT_TRUE(warned);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("/docs/report.txt\",1000,"));
  EXPECT_FALSE(text.contains("/docs/\","));  // folders were not asked for
  ASSERT_EQ(Boxes.requests.size(), 2u);
  EXPECT_EQ(Boxes.requests[1].icon, app::TMessageIcon::Information);
  // The choices stay in force for this run.
  EXPECT_FALSE(w->ExportSession.Options.ExportFolders);
  EXPECT_EQ(w->ExportSession.Folder, out.path());
}

TEST_F(ExportCommands, ClipboardListsWhatTheTreeShows) {
  ShowAndScan();
  views::TFolderTreeModel& model = w->FolderTree().Model();
  const QModelIndex root = model.index(0, 0);
  w->vst->expand(root);  // "docs" stays collapsed
  QApplication::processEvents();
  w->actExportVisible->trigger();
  const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 4) << QApplication::clipboard()->text().toStdString();  // three lines and the end
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  ") + QString::fromStdU16String(Tree.Path())));
  // Sizes right-aligned in 20 columns, then two blanks per level (a source's root is level 1).
  EXPECT_EQ(lines[0].indexOf(QStringLiteral("    /")), 20);
  // Folders, then files, as the tree shows them: the folder by its path, the file by its name.
  EXPECT_EQ(lines[1].indexOf(QStringLiteral("      /")), 20) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/docs"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("      big.bin"))) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].isEmpty());
}

TEST(ExportDialogs, TreemapSizePresetsAndStoredValues) {
  test::EnsureApp();
  TfrmExportTreemap d;
  EXPECT_EQ(d.Values(), TExportTreemapValues{});
  struct Case {
    const char* caption;
    int width, height;
  };
  const Case cases[] = {{"&1024x768", 1024, 768}, {"7680x4320", 7680, 4320}, {"abcx77", 7680, 77}, {"12", 7680, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    d.ApplyPreset(QString::fromLatin1(c.caption));
    EXPECT_EQ(d.WidthValue(), c.width);
    EXPECT_EQ(d.HeightValue(), c.height);
  }
  TfrmExportOptions o;
  TExportOptionsValues v;
  v.ExportDates = v.PercentageofParent = true;
  v.FolderDepth = 3;
  o.SetValues(v);
  EXPECT_EQ(o.Values(), v);
  // A switch given on the command line wins over the stored value; the others stay.
  TExportOptionsValues fromSwitches;
  fromSwitches.FolderDepth = 1;
  std::array<bool, 9> given{};
  given[8] = true;
  o.ApplyGivenSwitches(fromSwitches, given);
  EXPECT_EQ(o.seFolderDepth->value(), 1);
  EXPECT_TRUE(o.cbExportDates->isChecked());
}

}  // namespace
}  // namespace quarnel::mainwindow
