// Drag and drop on the window: dropped dumps and CSV/TSV files become the next source, our own
// drags never land back, the dragged data names the selection, and the integration switch.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>

#include "app/ui/MessageBox.h"
#include "engine/rollup/TreeFixture.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/text/Utf.h"
#include "tests/mainwindow/WaitUntil.h"
#include "tests/views/WindowAccess.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

class WindowDragDrop : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  engine::test::TTreeFixture f;
  engine::PMFT_RECORD root{}, docs{}, a{}, b{};
  std::unique_ptr<TfrmQuarnelMain> w;
  app::TMessageBoxRecorder boxes;
  std::vector<bool> integration;
  bool integrationWorks = true;

  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // The desktop layer hands on only items that exist.
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("docs")));
    for (const char* name : {"/docs/a b.txt", "/docs/b.txt"})
      std::ofstream(tmp.path().toStdString() + name) << "x";
    root = f.Root(tmp.path().toStdU16String());
    docs = f.Dir(root, u"docs");
    a = f.File(docs, u"a b.txt", 10, 4096);
    b = f.File(docs, u"b.txt", 20, 4096);
    f.RollUp();
    app::SetMessageBoxService(&boxes);
    TMainWindowStart start;
    start.ExplorerIntegration = [this](bool on) {
      integration.push_back(on);
      return integrationWorks;
    };
    w = std::make_unique<TfrmQuarnelMain>(std::move(start));
    TfrmQuarnelMainTestAccess::m(*w).push_back(std::unique_ptr<engine::TNTFS_FILES>(&f.R()));
    w->TreeLoading().LoadTree();
    w->FolderTree().expandAll();
  }
  void TearDown() override {
    w->TreeLoading().FreeFileNodes();
    (void)TfrmQuarnelMainTestAccess::m(*w).back().release();
    w.reset();
    app::SetMessageBoxService(nullptr);
  }

  // Drags data over the window and drops it; whether the window took the drag.
  bool Drop(QMimeData& data) {
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &drop);
    return drop.isAccepted();
  }
  static std::unique_ptr<QMimeData> Files(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
  }
};

TEST_F(WindowDragDrop, DroppedDumpsAndTablesBecomeTheNextSource) {
  ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("looks.csv")));
  const QString d = tmp.path() + u'/';
  const struct {
    const char* name;
    QStringList files;
    bool scanning;
    QString wanted;  // empty: ignored
    TSourceEntryKind kind;
  } cases[] = {
      {"a table dump in capitals", {d + "VOLUME.MFT"}, false, d + "VOLUME.MFT", TSourceEntryKind::DumpFile},
      {"a TSV export", {d + "SCAN.TSV"}, false, d + "SCAN.TSV", TSourceEntryKind::CsvFile},
      {"the first of two files", {d + "x.csv", d + "y.mft"}, false, d + "x.csv", TSourceEntryKind::CsvFile},
      {"a text file", {d + "notes.txt"}, false, {}, TSourceEntryKind::Drive},
      {"a folder named like a table", {d + "looks.csv"}, false, {}, TSourceEntryKind::Drive},
      {"a table while a scan runs", {d + "x.csv"}, true, {}, TSourceEntryKind::Drive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmQuarnelMainTestAccess::DragDropFilename(*w).clear();
    w->SourceList()->Tag = 1;
    w->cbDrive->setCurrentIndex(w->SourceList()->FindKind(TSourceEntryKind::Drive));
    w->SourceList()->Tag = 0;
    w->btnScan->setEnabled(!c.scanning);
    auto data = Files(c.files);
    EXPECT_TRUE(Drop(*data));
    EXPECT_EQ(TfrmQuarnelMainTestAccess::DragDropFilename(*w), c.wanted);
    EXPECT_EQ(w->timDoDragDrop->isActive(), !c.wanted.isEmpty());
    EXPECT_EQ(int(w->SourceList()->SelectedKind()), int(c.kind));
    w->timDoDragDrop->stop();
  }
}

// A drag that started in one of our views is refused by the window; the rows stay.
TEST_F(WindowDragDrop, OurOwnDragIsRefused) {
  const int rows = w->FolderTree().model()->rowCount(w->FolderTree().model()->index(0, 0));
  w->FolderTree().DragOut.Dragging(true);
  auto data = Files({tmp.path() + QStringLiteral("/x.csv")});
  EXPECT_FALSE(Drop(*data));
  EXPECT_TRUE(TfrmQuarnelMainTestAccess::DragDropFilename(*w).isEmpty());
  w->FolderTree().DragOut.Dragging(false);
  EXPECT_EQ(w->FolderTree().model()->rowCount(w->FolderTree().model()->index(0, 0)), rows);
  EXPECT_TRUE(Drop(*data));
  EXPECT_EQ(TfrmQuarnelMainTestAccess::DragDropFilename(*w), tmp.path() + QStringLiteral("/x.csv"));
  w->timDoDragDrop->stop();
}

// The dragged data names the selected items (deleted ones left out) as file URIs, and reads
// back as the same paths; with dragging switched off in the tweaks there is no drag.
TEST_F(WindowDragDrop, DraggedDataNamesTheSelection) {
  views::TFolderTreeModel& model = w->FolderTree().Model();
  model.ClearSelection();
  std::vector<views::TTreeNode*> stack{model.InvisibleRoot()};
  while (!stack.empty()) {
    views::TTreeNode* n = stack.back();
    stack.pop_back();
    model.MakeChildren(n);
    if (n->Data.MFTRec == a || n->Data.MFTRec == b) model.SetSelected(n, true);
    stack.insert(stack.end(), n->Kids.begin(), n->Kids.end());
  }
  // The data is made when the receiver asks: b is deleted by then.
  std::unique_ptr<QMimeData> data(w->DragDataOf(&w->FolderTree()));
  ASSERT_TRUE(data);
  b->Deleted = true;
  const QByteArray uris = data->data(QStringLiteral("text/uri-list"));
  EXPECT_EQ(uris, QUrl::fromLocalFile(tmp.path() + QStringLiteral("/docs/a b.txt")).toEncoded() + "\r\n");
  EXPECT_TRUE(data->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\n"));
  EXPECT_EQ(TfrmQuarnelMain::GetFileListFromObj(data.get()),
            QStringList{tmp.path() + QStringLiteral("/docs/a b.txt")});
  b->Deleted = false;

  w->EnableDragDrop = false;
  EXPECT_EQ(w->DragDataOf(&w->FolderTree()), nullptr);
}

// A press on a selected row and a move of the drag distance starts a drag out of each view,
// with the whole selection; a click without a move selects that row alone; a press on the
// expand button, or with dragging switched off, starts none.
TEST_F(WindowDragDrop, ThePointerStartsDragsFromTheSelectedRows) {
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  int drags = 0;
  const auto count = [&drags] {
    ++drags;
    return nullptr;  // no data: the drag ends at once
  };
  w->FolderTree().DragOut.Data = count;
  w->FileList().DragOut.Data = count;
  const auto press = [](QAbstractItemView& view, QPoint at) {
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  };
  // Two steps, as a hand makes many: Qt's own views start the drag on the second.
  const auto move = [](QAbstractItemView& view, QPoint to) {
    for (const QPoint at : {to - QPoint(1, 0), to}) {
      QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(view.viewport()->mapToGlobal(at)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view.viewport(), &e);
    }
  };
  const auto release = [](QAbstractItemView& view, QPoint at) {
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  };
  const QPoint away(QApplication::startDragDistance() + 2, 1);

  views::TFolderTreeView& tree = w->FolderTree();
  views::TFolderTreeModel& model = tree.Model();
  const QModelIndex docsRow = model.index(0, 0, model.index(0, 0));
  const QModelIndex aRow = model.index(0, 0, docsRow), bRow = model.index(1, 0, docsRow);
  ASSERT_TRUE(aRow.isValid() && bRow.isValid());
  const QPoint onA = tree.visualRect(aRow).center();
  const auto selectAB = [&] {
    model.ClearSelection();
    model.SetSelected(model.Node(aRow), true);
    model.SetSelected(model.Node(bRow), true);
  };
  selectAB();
  press(tree, onA);
  move(tree, onA + away);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(model.SelectedNodes().size(), 2u);
  release(tree, onA + away);

  selectAB();
  press(tree, onA);
  release(tree, onA);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(model.SelectedNodes(), std::vector<views::TTreeNode*>{model.Node(aRow)});

  // The expand button of a selected folder opens or closes it; it drags nothing.
  model.ClearSelection();
  model.SetSelected(model.Node(docsRow), true);
  const QPoint button(tree.visualRect(docsRow).left() - tree.indentation() / 2,
                      tree.visualRect(docsRow).center().y());
  press(tree, button);
  move(tree, button + away);
  release(tree, button + away);
  EXPECT_EQ(drags, 1);

  w->PageControl1->setCurrentWidget(w->tsFiles);
  w->GetLargesFiles();
  ASSERT_TRUE(quarnel::test::WaitUntil([&] { return !w->IsFileListBuilding(); }));
  views::TFileListView& files = w->FileList();
  const QModelIndex first = files.model()->index(0, 0);
  ASSERT_TRUE(first.isValid());
  files.setCurrentIndex(first);
  const QPoint onFirst = files.visualRect(first).center();
  press(files, onFirst);
  move(files, onFirst + away);
  release(files, onFirst + away);
  EXPECT_EQ(drags, 2);

  // Switched off in the tweaks: neither view starts a drag.
  tree.setDragEnabled(false);
  files.setDragEnabled(false);
  selectAB();
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(&tree), static_cast<QAbstractItemView*>(&files)}) {
    const QPoint at = view == &tree ? onA : onFirst;
    w->PageControl1->setCurrentWidget(view == &tree ? w->tsTree : w->tsFiles);
    press(*view, at);
    move(*view, at + away);
    release(*view, at + away);
  }
  EXPECT_EQ(drags, 2);
}

// Names that are not UTF-8 come back from a dropped URI byte for byte.
TEST_F(WindowDragDrop, DroppedUrisDecodeLosslessly) {
  QMimeData data;
  data.setData(
      QStringLiteral("text/uri-list"),
      "# a comment\r\nfile:///tmp/caf%C3%A9%20x.csv\r\nfile:///tmp/%FF.mft\r\nhttp://example/x.csv\r\n"
      "file://localhost/srv/t.tsv\r\n");
  const QStringList files = TfrmQuarnelMain::GetFileListFromObj(&data);
  ASSERT_EQ(files.size(), 3);
  EXPECT_EQ(files[0], QString::fromUtf8("/tmp/café x.csv"));
  EXPECT_EQ(platform::Utf16ToUtf8(files[1].toStdU16String()), "/tmp/\xff.mft");
  EXPECT_EQ(files[2], QStringLiteral("/srv/t.tsv"));
}

// Showing the window applies the switch (off by default); the command applies its new state
// and says so when that failed.
TEST_F(WindowDragDrop, TheIntegrationSwitch) {
  EXPECT_FALSE(w->actWindowsContextMenu->isChecked());
  TfrmQuarnelMainTestAccess::FormShow(*w);
  EXPECT_EQ(integration, std::vector<bool>{false});
  w->actWindowsContextMenu->trigger();
  EXPECT_EQ(integration, (std::vector<bool>{false, true}));
  EXPECT_TRUE(boxes.requests.empty());
  integrationWorks = false;
  w->actWindowsContextMenu->trigger();
  EXPECT_EQ(integration.back(), false);
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_TRUE(boxes.requests[0].message.contains(QStringLiteral("integration failed")));
}

}  // namespace

}  // namespace quarnel::mainwindow
