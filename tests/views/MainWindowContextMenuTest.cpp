// The window's pop-up menus: what each context shows, that a chosen item runs once and only
// for the menu it was chosen in, the deletes of the desktop part, Open With through GIO, and
// items that are not on this computer's disks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "app/ui/MessageBox.h"
#include "commands/shell/TDesktopShell.h"
#include "commands/shell/TOpenWith.h"
#include "engine/rollup/TreeFixture.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "platform/shell/TShell.h"
#include "platform/text/Utf.h"
#include "tests/commands/FakeDesktop.h"
#include "tests/views/WindowAccess.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {

namespace {

// One menu as shown, its items joined by "|": each item's text, "-" for a separator, "!" in
// front when disabled, "[X]" when checked, ">" after a sub-menu.
std::string Describe(const QMenu& menu) {
  QStringList out;
  for (const QAction* a : menu.actions()) {
    if (a->isSeparator()) {
      out << QStringLiteral("-");
      continue;
    }
    QString text = a->text();
    if (a->menu()) text += u'>';
    if (a->isChecked()) text = QStringLiteral("[X]") + text;
    if (!a->isEnabled()) text = u'!' + text;
    out << text;
  }
  return out.join(u'|').toStdString();
}
std::string Join(const QStringList& items) { return items.join(u'|').toStdString(); }

QAction* Find(QMenu& menu, const QString& path) {
  const QString head = path.section(u'/', 0, 0), rest = path.section(u'/', 1);
  for (QAction* a : menu.actions()) {
    if (a->text() != head) continue;
    if (rest.isEmpty()) return a;
    if (a->menu()) return Find(*a->menu(), rest);
  }
  return nullptr;
}

const QStringList kDesktopItems{"Open",          "Open With>",         "-", "Copy",      "Cut", "-",
                                "Move to Trash", "Delete Permanently", "-", "Properties"};

// <tmp>/root: docs/a.txt and top.bin, on disk and in the tree. Every menu the window shows
// is recorded; the item named by `pick` ("Open With/Viewer" for a sub-menu's) is chosen.
class WindowMenus : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  std::string rootBytes;
  engine::test::TTreeFixture f;
  engine::PMFT_RECORD root{}, docs{}, a{}, top{};
  std::unique_ptr<TfrmQuarnelMain> w;
  platform::TFakeShell shell;
  app::TMessageBoxRecorder boxes;
  struct TShown {
    QString menu;
    std::string items;
  };
  std::vector<TShown> shown;
  QString pick;

  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    rootBytes = QDir(tmp.path()).filePath("root").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rootBytes + "/docs")));
    for (const char* name : {"/docs/a.txt", "/top.bin"}) std::ofstream(rootBytes + name) << "x";
  }
  // The tree of rootName (the temporary folder when empty) in a new window.
  void Load(std::u16string rootName = {}) {
    if (rootName.empty()) rootName = platform::Utf8ToUtf16(rootBytes);
    root = f.Root(rootName);
    docs = f.Dir(root, u"docs");
    a = f.File(docs, u"a.txt", 10, 4096);
    top = f.File(root, u"top.bin", 30, 4096);
    f.RollUp();
    platform::SetShell(&shell);
    app::SetMessageBoxService(&boxes);
    w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
    TfrmQuarnelMainTestAccess::m(*w).push_back(std::unique_ptr<engine::TNTFS_FILES>(&f.R()));
    w->TreeLoading().LoadTree();
    Tree().expandAll();
    // As after a scan.
    for (QAction* act : {w->actCopyPath, w->actExplorerHere, w->actCommandPromptHere, w->actDeleteRecycle,
                         w->actCopy, w->actCut, w->actDeleteNoRecycle, w->actExport, w->actExportVisible})
      act->setEnabled(true);
    w->ExecPopup = [this](QMenu& menu, const QPoint&) -> QAction* {
      emit menu.aboutToShow();
      shown.push_back({menu.objectName(), Describe(menu)});
      QAction* chosen = pick.isEmpty() ? nullptr : Find(menu, pick);
      if (chosen) chosen->trigger();
      emit menu.aboutToHide();
      return chosen;
    };
  }
  void TearDown() override {
    if (w) {
      w->TreeLoading().FreeFileNodes();
      (void)TfrmQuarnelMainTestAccess::m(*w).back().release();  // the fixture owns its reader
      w.reset();
    }
    app::SetMessageBoxService(nullptr);
    platform::SetShell(nullptr);
  }
  views::TFolderTreeView& Tree() { return w->FolderTree(); }
  views::TTreeNode* NodeOf(engine::PMFT_RECORD r) { return TreeNodeOf(*w, r); }
  void Select(std::initializer_list<engine::PMFT_RECORD> records) { SelectInTree(*w, records); }
  QString P(const std::string& rel) { return QString::fromStdString(rootBytes + rel); }
  // An own item as the menu shows it: its action's caption, disabled as the action is, or
  // with off disk when it needs the items on disk.
  QString Item(QAction* a, bool offDisk = false) {
    return (a->isEnabled() && !offDisk ? "" : "!") + a->text();
  }
  QStringList OwnItems(bool offDisk = false) {
    return {Item(w->actExplorerHere, offDisk),
            Item(w->actCommandPromptHere, offDisk),
            Item(w->actCopyPath),
            Item(w->actExport),
            Item(w->actExportVisible),
            offDisk ? "!Quarnel" : "Quarnel"};
  }
};

TEST_F(WindowMenus, EachContextShowsItsItems) {
  Load();
  w->actShowFreeSpace->setChecked(false);
  const QStringList zoom{"-", Item(w->actZoom), Item(w->actUnzoom)};
  QStringList options{"-"};
  for (QAction* t :
       {w->actShowTreemap, w->actShowAllocatedSize, w->actShowFreeSpace, w->actShowTreemapFilenames})
    options << (t->isEnabled() ? "" : "!") + QString(t == w->actShowFreeSpace ? "" : "[X]") + t->text();
  struct TCase {
    const char* name;
    bool fileView, treemap, treemapShown;
    QStringList own;
  };
  const TCase cases[] = {
      {"tree row", false, false, true, OwnItems() + zoom},
      {"tree row, treemap hidden", false, false, false, OwnItems()},
      {"file-view row", true, false, true, OwnItems()},
      {"treemap", false, true, true, OwnItems() + zoom + options},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    w->actShowTreemap->setChecked(c.treemapShown);
    Select({a, top});
    w->ShowShellContextMenu(c.fileView ? w->vstFiles : w->vst, {}, c.treemap);
    if (c.fileView) {
      // The file view's own selection: nothing there yet, so no menu.
      EXPECT_TRUE(shown.empty());
      w->PageControl1->setCurrentWidget(w->tsFiles);
      for (int i = 0; i < 1000 && (w->IsFileListBuilding() || w->FileList().Model().rowCount() == 0); ++i)
        QTest::qWait(10);
      w->FileList().selectAll();
      w->ShowShellContextMenu(w->vstFiles, {}, c.treemap);
      w->PageControl1->setCurrentWidget(w->tsTree);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].menu, "puShellContext");
    EXPECT_EQ(shown[0].items, Join(c.own + QStringList{"-"} + kDesktopItems));
  }

  // Nothing selected: no menu at all.
  shown.clear();
  Tree().Model().ClearSelection();
  w->ShowShellContextMenu(w->vst, {}, true);
  EXPECT_TRUE(shown.empty());

  // The header and the filter panel: the filter pop-up; the treemap off its items: the choices.
  for (QWidget* where : {w->Panel1, w->Panel2, w->panFilter}) emit where->customContextMenuRequested({1, 1});
  ASSERT_EQ(shown.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shown[i].items, "Filter Scan Results");
}

TEST_F(WindowMenus, ARightClickOnTheTreemap) {
  Load();
  TfrmQuarnelMainTestAccess::ds(*w).push_back({});
  w->resize(1000, 760);
  w->show();
  QApplication::processEvents();
  w->RedrawTreemap(true, true);
  QWidget* box = w->pbTreemap;
  const auto rightClick = [&](const QPoint& p) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, box->mapToGlobal(p));
    QCoreApplication::sendEvent(box, &e);
  };
  // On top.bin: it becomes the selection and its menu shows, with the treemap's choices.
  Select({a});
  const views::TTreemapRect* rect = w->TreemapNav.ShownRect(NodeOf(top));
  ASSERT_TRUE(rect);
  const qreal dpr = box->devicePixelRatioF();
  rightClick(QPoint(int((rect->left + rect->width / 2) / dpr), int((rect->top + rect->height / 2) / dpr)));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].menu, "puShellContext");
  EXPECT_NE(shown[0].items.find(w->actShowFreeSpace->text().toStdString()), std::string::npos);
  EXPECT_TRUE(NodeOf(top)->Selected);
  EXPECT_FALSE(NodeOf(a)->Selected);
  // Where no item is: the treemap's choices alone.
  rightClick({box->width() + 20, box->height() + 20});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].menu, "puTreeOptions");
}

TEST_F(WindowMenus, ARightClickOnAndOffTheRows) {
  Load();
  w->resize(900, 700);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QWidget* viewport = Tree().viewport();
  const auto rightClick = [&](const QPoint& p) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, viewport->mapToGlobal(p));
    QCoreApplication::sendEvent(viewport, &e);
  };
  // On the row of top.bin: it becomes the selection and the item menu shows.
  Select({a});
  rightClick(Tree().visualRect(Tree().Model().IndexOf(NodeOf(top), 0)).center());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].menu, "puShellContext");
  EXPECT_TRUE(NodeOf(top)->Selected);
  EXPECT_FALSE(NodeOf(a)->Selected);
  // Below the rows with a selection: the commands menu; without one: nothing.
  rightClick({5, viewport->height() - 3});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].menu, "puTree");
  Tree().Model().ClearSelection();
  rightClick({5, viewport->height() - 3});
  EXPECT_EQ(shown.size(), 2u);

  // The menu key: the current row's menu, wherever the pointer is.
  Tree().setCurrentIndex(Tree().Model().IndexOf(NodeOf(a), 0));
  Tree().Model().ClearSelection();
  QContextMenuEvent key(QContextMenuEvent::Keyboard, {1, 1}, Tree().mapToGlobal(QPoint(1, 1)));
  QCoreApplication::sendEvent(&Tree(), &key);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].menu, "puShellContext");
  EXPECT_TRUE(NodeOf(a)->Selected);
}

TEST_F(WindowMenus, AnOwnItemRunsOnceAndOnlyForItsMenu) {
  Load();
  int copies = 0;
  QObject::connect(w->actCopyPath, &QAction::triggered, [&] { ++copies; });
  Select({top});
  pick = "Copy Path";
  w->ShowShellContextMenu(w->vst, {}, false);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(w->ChosenOwnCommandId, 12345001u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), P("/top.bin"));
  // The listing of the selection, from the exports.
  QGuiApplication::clipboard()->setText("before");
  pick = w->actExportVisible->text();
  w->ShowShellContextMenu(w->vst, {}, false);
  EXPECT_EQ(w->ChosenOwnCommandId, 12345004u);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("top.bin"))
      << QGuiApplication::clipboard()->text().toStdString();

  // Cancelled: nothing runs and nothing is left chosen.
  pick.clear();
  w->ShowShellContextMenu(w->vst, {}, false);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(w->ChosenOwnCommandId, 0u);

  // A menu that fails shows the small menu instead; the earlier choice is not repeated.
  const auto record = w->ExecPopup;
  w->ExecPopup = [&](QMenu& menu, const QPoint& pos) -> QAction* {
    if (menu.objectName() == "puShellContext") throw std::runtime_error("no menu");
    return record(menu, pos);
  };
  shown.clear();
  w->ShowShellContextMenu(w->vst, {}, false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].menu, "puTree2");
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(w->ChosenOwnCommandId, 0u);
}

TEST_F(WindowMenus, TheDeletesAskThenTrashOrDeleteForGood) {
  Load();
  struct TCase {
    const char* pick;
    bool shift;
    int answer;
    std::vector<std::string> calls;
  };
  const TCase cases[] = {
      {"Move to Trash", false, app::mrYes, {"Trash " + rootBytes + "/top.bin"}},
      {"Move to Trash", true, app::mrYes, {"Delete " + rootBytes + "/top.bin"}},  // Shift+Delete
      {"Move to Trash", true, app::mrNo, {}},
      {"Delete Permanently", false, app::mrYes, {"Delete " + rootBytes + "/top.bin"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.pick) + (c.shift ? " with Shift" : ""));
    Select({top});
    shell.calls.clear();
    boxes.requests.clear();
    boxes.answers = {c.answer};
    w->ShiftHeld = [&] { return c.shift; };
    pick = c.pick;
    w->ShowShellContextMenu(w->vst, {}, false);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_TRUE(boxes.requests[0].message.contains(P("/top.bin")));
    EXPECT_EQ(shell.calls, c.calls);
  }
}

TEST_F(WindowMenus, ItemsWithoutAPathHereAreDisabledWithTheReason) {
  struct TCase {
    const char* name;
    std::u16string root;
    const char* reason;
  };
  const TCase cases[] = {
      {"made on Windows", u"C:", "another computer"},
      {"portable device", u"Pixel 7", "portable device"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    Load(c.root);
    Select({top});
    pick = "Copy Path";
    w->ShowShellContextMenu(w->vst, {}, false);
    ASSERT_EQ(shown.size(), 1u);
    QStringList expected = OwnItems(true);
    if (w->actShowTreemap->isChecked()) expected << "-" << Item(w->actZoom) << Item(w->actUnzoom);
    expected << "-"
             << "!Open"
             << "!Open With>"
             << "-"
             << "!Copy"
             << "!Cut"
             << "-"
             << "!Move to Trash"
             << "!Delete Permanently"
             << "-"
             << "Properties";
    EXPECT_EQ(shown[0].items, Join(expected));
    // Copy Path still works on what the scan read.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("top.bin")));

    // The File menu shows its deletes disabled with the reason while it is open, and the
    // Delete key says why instead of doing nothing.
    w->File1->popup({0, 0});
    EXPECT_FALSE(w->actDeleteRecycle->isEnabled());
    EXPECT_TRUE(w->actDeleteRecycle->statusTip().contains(c.reason))
        << w->actDeleteRecycle->statusTip().toStdString();
    // The pointer on the disabled item shows why in the status bar.
    QTest::mouseMove(w->File1, w->File1->actionGeometry(w->actScan).center());
    QTest::mouseMove(w->File1, w->File1->actionGeometry(w->actDeleteRecycle).center());
    EXPECT_EQ(w->sbTree->currentMessage(), w->actDeleteRecycle->statusTip());
    w->File1->close();
    EXPECT_TRUE(w->actDeleteRecycle->isEnabled());
    EXPECT_TRUE(w->sbTree->currentMessage().isEmpty());
    boxes.requests.clear();
    w->actDeleteRecycle->trigger();
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_TRUE(boxes.requests[0].message.contains(c.reason));
    EXPECT_TRUE(shell.calls.empty());
    TearDown();
    f = engine::test::TTreeFixture();
  }
}

// Open With lists what a temporary XDG data folder registers: one desktop entry, the default
// for a type of its own by mimeapps.list; the entry records its argument.
TEST_F(WindowMenus, OpenWithLaunchesTheDefaultApplicationWithTheItemsUri) {
  if (commands::DesktopDatabaseRead()) GTEST_SKIP() << "the desktop's folders were read before; run alone";
  const QString record = tmp.filePath("launched.txt"), script = tmp.filePath("record.sh");
  commands::test::TFakeDesktop::Write(
      script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" '" + record.toUtf8() + "'\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const commands::test::TFakeDesktop desktop(
      tmp.path(), {{"quarnel-test-viewer", "Test Viewer", script.toUtf8() + " %u"}}, "quarnel-test-viewer");
  // A name that needs escaping: a blank and a byte that is not UTF-8.
  const std::string name = "my report\xe9.qtest";
  std::ofstream(rootBytes + "/" + name) << "x";
  struct TRemove {  // a name Qt's own clean-up cannot spell
    std::string path;
    ~TRemove() { ::unlink(path.c_str()); }
  } remove{rootBytes + "/" + name};
  Load();
  engine::PMFT_RECORD item = f.File(root, platform::Utf8ToUtf16(name), 1, 4096);
  f.RollUp();
  w->TreeLoading().LoadTree();
  Select({item});

  pick = "Open With/Test Viewer";
  w->ShowShellContextMenu(w->vst, {}, false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(boxes.requests.empty());
  EXPECT_NE(shown[0].items.find("|Open With>|"), std::string::npos) << shown[0].items;
  // The started program writes its argument; the launch itself returns at once.
  for (int i = 0; i < 1000 && !QFile::exists(record); ++i) QTest::qWait(10);
  QFile got(record);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll().toStdString(), commands::FileUri(rootBytes + "/" + name).toStdString());
  EXPECT_EQ(commands::FileUri(rootBytes + "/" + name).right(21), "/my%20report%E9.qtest");
}

}  // namespace

}  // namespace quarnel::mainwindow
