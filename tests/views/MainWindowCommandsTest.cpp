// The window's commands on the selection hand their items to the shell layer: recorded
// programs, a fake shell and recorded message boxes, over a small folder in a temporary
// directory (the delete and clipboard calls only take items that exist).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTabWidget>
#include <QTemporaryDir>
#include <fstream>

#include "app/ui/MessageBox.h"
#include "commands/shell/TProgramLauncher.h"
#include "engine/rollup/TreeFixture.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/shell/TShell.h"
#include "platform/text/Utf.h"
#include "tests/views/WindowAccess.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

// <tmp>/root: docs/{a.txt, b.txt}, top.bin and a folder whose name is the byte 0xFF.
class WindowCommands : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  std::string rootBytes, oddBytes;
  engine::test::TTreeFixture f;
  engine::PMFT_RECORD root{}, docs{}, a{}, b{}, top{}, odd{};
  std::unique_ptr<TfrmQuarnelMain> w;
  platform::TFakeShell shell;
  commands::TRecordingLauncher launcher;
  app::TMessageBoxRecorder boxes;

  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    rootBytes = QDir(tmp.path()).filePath("root").toStdString();
    oddBytes = rootBytes + "/\xff";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rootBytes + "/docs")));
    ASSERT_EQ(::mkdir(oddBytes.c_str(), 0700), 0);
    for (const char* name : {"/docs/a.txt", "/docs/b.txt", "/top.bin"})
      std::ofstream(rootBytes + name) << "x";
    root = f.Root(platform::Utf8ToUtf16(rootBytes));
    docs = f.Dir(root, u"docs");
    a = f.File(docs, u"a.txt", 10, 4096);
    b = f.File(docs, u"b.txt", 20, 4096);
    top = f.File(root, u"top.bin", 30, 4096);
    odd = f.Dir(root, platform::Utf8ToUtf16("\xff"));
    f.RollUp();

    platform::SetShell(&shell);
    commands::SetProgramLauncher(&launcher);
    app::SetMessageBoxService(&boxes);
    w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
    w->FileManagerBus = QDBusConnection(QStringLiteral("no file manager here"));
    TfrmQuarnelMainTestAccess::m(*w).push_back(std::unique_ptr<engine::TNTFS_FILES>(&f.R()));
    w->TreeLoading().LoadTree();
    Tree().SortTree(views::colFolder, Qt::AscendingOrder);
    Tree().expandAll();
    // As after a scan.
    for (QAction* a : {w->actCopyPath, w->actExplorerHere, w->actCommandPromptHere, w->actDeleteRecycle,
                       w->actCopy, w->actCut, w->actDeleteNoRecycle})
      a->setEnabled(true);
    boxes.requests.clear();
  }
  void TearDown() override {
    ::rmdir(oddBytes.c_str());  // a name Qt's own clean-up cannot spell
    if (w) {
      w->TreeLoading().FreeFileNodes();
      (void)TfrmQuarnelMainTestAccess::m(*w).back().release();  // the fixture owns its reader
      w.reset();
    }
    app::SetMessageBoxService(nullptr);
    commands::SetProgramLauncher(nullptr);
    platform::SetShell(nullptr);
  }
  views::TFolderTreeView& Tree() { return w->FolderTree(); }
  views::TTreeNode* NodeOf(engine::PMFT_RECORD r) { return TreeNodeOf(*w, r); }
  void Select(std::initializer_list<engine::PMFT_RECORD> records) { SelectInTree(*w, records); }
  QString P(const std::string& rel) {
    return QString::fromStdU16String(platform::Utf8ToUtf16(rootBytes + rel));
  }
};

TEST_F(WindowCommands, OpenAsksOnlyAboveFiveAndNoOpensNothing) {
  // Six items: a, b, top.bin, docs, the odd folder and the root.
  Select({a, b, top, docs, odd, root});
  boxes.answers = {app::mrNo};
  w->actOpen->trigger();
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_TRUE(boxes.requests[0].message.contains(" 6 ")) << boxes.requests[0].message.toStdString();
  EXPECT_TRUE(launcher.starts.empty());

  // Five (one of the six deleted does not count): no question.
  odd->Deleted = true;
  boxes.requests.clear();
  w->actOpen->trigger();
  odd->Deleted = false;
  EXPECT_TRUE(boxes.requests.empty());
  ASSERT_EQ(launcher.starts.size(), 5u);
  for (const auto& s : launcher.starts) {
    EXPECT_EQ(s.program, "xdg-open");
    ASSERT_EQ(s.arguments.size(), 1);
  }
  // A file starts in its folder; a folder in no particular one.
  const auto started = [&](const QString& path) {
    return std::find_if(launcher.starts.begin(), launcher.starts.end(),
                        [&](const auto& s) { return s.arguments[0] == path; });
  };
  ASSERT_NE(started(P("/docs/a.txt")), launcher.starts.end());
  EXPECT_EQ(started(P("/docs/a.txt"))->workingDirectory, P("/docs"));
  ASSERT_NE(started(P("/docs")), launcher.starts.end());
  EXPECT_EQ(started(P("/docs"))->workingDirectory, "");
}

// Deletes go to the shell layer with the name's exact bytes, after it asked; the scanned
// root is never handed on for good.
TEST_F(WindowCommands, DeleteHandsTheBytesToTheShellAfterAsking) {
  struct TCase {
    QAction* TfrmQuarnelMain::*action;
    int answer;
    std::vector<std::string> calls;
  };
  const TCase cases[] = {
      {&TfrmQuarnelMain::actDeleteRecycle, app::mrNo, {}},
      {&TfrmQuarnelMain::actDeleteRecycle,
       app::mrYes,
       {"Trash " + oddBytes, "Trash " + rootBytes + "/top.bin"}},
      {&TfrmQuarnelMain::actDeleteNoRecycle,
       app::mrYes,
       {"Delete " + oddBytes, "Delete " + rootBytes + "/top.bin"}},
  };
  for (const TCase& c : cases) {
    Select({top, odd});
    shell.calls.clear();
    boxes.requests.clear();
    boxes.answers = {c.answer};
    (w.get()->*c.action)->trigger();
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_TRUE(boxes.requests[0].message.contains(P("/top.bin")));
    std::vector<std::string> got = shell.calls, expected = c.calls;
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
  // Nothing selected: nothing asked.
  Tree().Model().ClearSelection();
  boxes.requests.clear();
  w->actDeleteNoRecycle->trigger();
  EXPECT_TRUE(boxes.requests.empty());
}

TEST_F(WindowCommands, ClipboardBlocksAndPaths) {
  QClipboard* clip = QGuiApplication::clipboard();
  Select({top});
  w->actCopyPath->trigger();
  EXPECT_EQ(clip->text().toStdString(), P("/top.bin").toStdString());  // one path: no line break
  Select({a, b});
  w->actCopyPath->trigger();
  EXPECT_EQ(clip->text().toStdString(), (P("/docs/a.txt\n") + P("/docs/b.txt\n")).toStdString());
  // A name that is not UTF-8 goes out as its bytes.
  Select({odd});
  w->actCopyPath->trigger();
  EXPECT_EQ(clip->mimeData()->data("text/plain").toStdString(), oddBytes);

  Select({a, b});
  w->actCopy->trigger();
  ASSERT_NE(clip->mimeData(), nullptr);
  EXPECT_EQ(clip->mimeData()->data("text/uri-list").count("\r\n"), 2);
  EXPECT_TRUE(clip->mimeData()->data("x-special/gnome-copied-files").startsWith("copy\n"));
  EXPECT_FALSE(clip->mimeData()->hasFormat("application/x-kde-cutselection"));
  w->actCut->trigger();
  EXPECT_TRUE(clip->mimeData()->data("x-special/gnome-copied-files").startsWith("cut\n"));
  EXPECT_EQ(clip->mimeData()->data("application/x-kde-cutselection"), "1");
}

TEST_F(WindowCommands, FolderCommands) {
  // Terminal: one per folder, a file standing for its folder.
  Select({a, b, top});
  w->actCommandPromptHere->trigger();
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"Terminal " + rootBytes + "/docs", "Terminal " + rootBytes}));

  // Explore: without a file manager the folder opens; a disabled action does nothing.
  launcher.starts.clear();
  Select({docs, a});
  w->actExplorerHere->trigger();
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].arguments, QStringList{P("/docs")});
  w->actExplorerHere->setEnabled(false);
  w->actExplorerHereExecute();
  EXPECT_EQ(launcher.starts.size(), 1u);

  // New instance: the program itself, without and then with each folder.
  launcher.starts.clear();
  w->NewInstance1->trigger();
  Select({a, odd});
  w->OpenInNewInstance();
  ASSERT_EQ(launcher.starts.size(), 2u);  // the odd folder cannot be named as an argument
  EXPECT_TRUE(launcher.starts[0].arguments.isEmpty());
  EXPECT_EQ(launcher.starts[1].arguments, QStringList{P("/docs")});
  EXPECT_EQ(launcher.starts[0].program, launcher.starts[1].program);
}

TEST_F(WindowCommands, PropertiesFallBackToOurOwnBox) {
  Select({top});
  w->actProperties->trigger();
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"Properties " + rootBytes + "/top.bin"}));
  EXPECT_TRUE(boxes.requests.empty());
  shell.answer = {false, "no file manager"};
  w->actProperties->trigger();
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_TRUE(boxes.requests[0].message.startsWith(P("/top.bin") + "\n"))
      << boxes.requests[0].message.toStdString();
  EXPECT_TRUE(boxes.requests[0].message.contains("Attributes")) << boxes.requests[0].message.toStdString();
}

// A double click opens a file; a folder row of the tree is left to the view's own toggle.
TEST_F(WindowCommands, DoubleClick) {
  Select({docs});
  w->vstDblClick(w->vst);
  Select({top});
  w->EnableDoubleClickOpen = false;
  w->vstDblClick(w->vst);
  EXPECT_TRUE(launcher.starts.empty());
  w->EnableDoubleClickOpen = true;
  w->vstDblClick(w->vst);
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].arguments, QStringList{P("/top.bin")});
}

// Without a view named, the page shown decides which view's selection counts.
TEST_F(WindowCommands, ThePageChoosesTheView) {
  Select({top});
  const auto paths = [&](QTreeView* view) {
    std::vector<QString> out;
    for (const auto& e : w->GetSelectedPaths({}, false, view)) out.push_back(e.Path);
    return out;
  };
  EXPECT_EQ(paths(nullptr), std::vector<QString>{P("/top.bin")});
  w->PageControl1->setCurrentWidget(w->tsFiles);
  w->FileList().Model().SetRows({a, b});
  w->FileList().selectionModel()->select(w->FileList().Model().index(1, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(paths(nullptr), std::vector<QString>{P("/docs/b.txt")});
  EXPECT_EQ(paths(w->vst), std::vector<QString>{P("/top.bin")});
  w->FileList().Model().Clear();
}

TEST_F(WindowCommands, ExpandAllOpensEveryFolder) {
  Tree().collapseAll();
  w->actExpandAll->setEnabled(true);
  // The stack's depth is what must come back (its entries may move when it grows).
  const auto depth = [] {
    int n = 0;
    for (; QGuiApplication::overrideCursor(); ++n) QGuiApplication::restoreOverrideCursor();
    for (int i = 0; i < n; ++i) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return n;
  };
  const int before = depth();
  w->actExpandAll->trigger();
  EXPECT_TRUE(Tree().isExpanded(Tree().Model().IndexOf(NodeOf(docs))));
  EXPECT_EQ(depth(), before);
}

// Items of a portable device have no path on disk: Copy says so instead of doing nothing.
TEST_F(WindowCommands, DeviceItemsAreNotPutOnTheClipboard) {
  engine::test::TTreeFixture g;
  engine::PMFT_RECORD phone = g.Root(u"Pixel 7/Internal shared storage");
  engine::PMFT_RECORD photo = g.File(phone, u"photo.jpg", 10, 4096);
  g.RollUp();
  auto& readers = TfrmQuarnelMainTestAccess::m(*w);
  w->TreeLoading().FreeFileNodes();
  readers.insert(readers.begin(), std::unique_ptr<engine::TNTFS_FILES>(&g.R()));
  ASSERT_TRUE(w->TreeLoading().LoadTree());
  Tree().expandAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  Select({photo});
  w->actCopy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_TRUE(boxes.requests[0].message.contains("portable device"))
      << boxes.requests[0].message.toStdString();
  // A selection that holds files on disk as well copies those.
  Select({photo, top});
  w->actCopy->trigger();
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("text/uri-list"));
  w->TreeLoading().FreeFileNodes();
  (void)readers.front().release();  // g owns its reader
  readers.erase(readers.begin());
}

}  // namespace
}  // namespace quarnel::mainwindow
