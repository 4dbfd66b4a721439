// The selected rows of the folder tree and the file view as the commands get them.
#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include "tests/views/TreeViewFixture.h"
#include "views/TFileListView.h"
#include "views/TSelectedPaths.h"

namespace quarnel::views {

namespace {

using test::TSample;
using test::TTreeWindow;

class SelectedPaths : public ::testing::Test {
protected:
  TSample s;
  TTreeWindow w;

  void SetUp() override {
    w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
    w.loading->LoadTree();
    w.ExpandAll();
    w.vst.SortTree(colFolder, Qt::AscendingOrder);
  }
  void TearDown() override {
    w.loading->FreeFileNodes();
    for (auto& r : w.m) (void)r.release();  // the fixture owns its reader
  }
  TTreeNode* Root() { return w.TopNode(); }
  TTreeNode* Docs() { return w.Child(Root(), "docs"); }
  TTreeNode* Group() {
    for (TTreeNode* k : Docs()->Kids)
      if (k->Data.IsFileNode) return k;
    return nullptr;
  }
  // A node by its path below the root ("docs/a.txt"); files of docs sit in its group.
  TTreeNode* At(const QString& rel) {
    if (rel == "group") return Group();
    TTreeNode* n = Root();
    for (const QString& part : rel.split(u'/')) {
      TTreeNode* next = nullptr;
      for (TTreeNode* parent : {n, n ? GroupOf(n) : nullptr})
        if (parent && !next)
          for (TTreeNode* k : parent->Kids)
            if (!k->Data.IsFileNode && k->Data.MFTRec->Name() == part.toStdU16String()) next = k;
      n = next;
    }
    return n;
  }
  static TTreeNode* GroupOf(TTreeNode* n) {
    for (TTreeNode* k : n->Kids)
      if (k->Data.IsFileNode) return k;
    return nullptr;
  }
};

struct TCase {
  const char* name;
  std::vector<const char*> selected;  // in the order the user picked them
  bool parentOfFiles, skipUnderListed, keepGroupNodes;
  std::vector<const char*> deleted;
  std::vector<QString> paths;
  std::vector<const char*> nodes;  // the entries' nodes, as for `selected`
};

TEST_F(SelectedPaths, TreeOptions) {
  ASSERT_NE(Group(), nullptr) << "docs' four files hang under a group node";
  const TCase cases[] = {
      // Row order, not the order of picking.
      {"row order",
       {"top.bin", "sub/inner/deep.bin", "docs"},
       false,
       false,
       false,
       {},
       {"/data/docs", "/data/sub/inner/deep.bin", "/data/top.bin"},
       {"docs", "sub/inner/deep.bin", "top.bin"}},
      {"group gives its files",
       {"group"},
       false,
       false,
       false,
       {},
       {"/data/docs/a.txt", "/data/docs/B.txt", "/data/docs/c.txt", "/data/docs/d.dat"},
       {"docs/a.txt", "docs/B.txt", "docs/c.txt", "docs/d.dat"}},
      {"group leaves out deleted files",
       {"group"},
       false,
       false,
       false,
       {"docs/B.txt"},
       {"/data/docs/a.txt", "/data/docs/c.txt", "/data/docs/d.dat"},
       {"docs/a.txt", "docs/c.txt", "docs/d.dat"}},
      {"group kept", {"group"}, false, false, true, {}, {"/data/docs"}, {"group"}},
      {"group in folder mode", {"group"}, true, false, false, {}, {"/data/docs"}, {"group"}},
      {"deleted row adds nothing", {"top.bin", "empty"}, false, false, false, {"empty", "top.bin"}, {}, {}},
      // Three files of one folder: one entry, with the folder's node (the group here).
      {"folder mode joins files",
       {"docs/a.txt", "docs/B.txt", "docs/c.txt"},
       true,
       false,
       false,
       {},
       {"/data/docs"},
       {"group"}},
      // Only a path repeated right after itself is dropped.
      {"folder mode A B A",
       {"docs", "docs/sub2", "docs/a.txt"},
       true,
       false,
       false,
       {},
       {"/data/docs", "/data/docs/sub2", "/data/docs"},
       {"docs", "docs/sub2", "group"}},
      {"skip under listed",
       {"docs", "docs/a.txt", "docs/sub2", "sub/inner/deep.bin"},
       false,
       true,
       false,
       {},
       {"/data/docs", "/data/sub/inner/deep.bin"},
       {"docs", "sub/inner/deep.bin"}},
      {"skip under a listed group",
       {"group", "docs/a.txt"},
       false,
       true,
       true,
       {},
       {"/data/docs"},
       {"group"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    w.model().ClearSelection();
    for (const char* n : c.selected) {
      ASSERT_NE(At(n), nullptr) << n;
      w.model().SetSelected(At(n), true);
    }
    for (const char* n : c.deleted) At(n)->Data.MFTRec->Deleted = true;
    TSelectOptions o;
    o.ParentOfFiles = c.parentOfFiles;
    o.SkipUnderListed = c.skipUnderListed;
    o.KeepGroupNodes = c.keepGroupNodes;
    const TSelectedPaths got = GetSelectedPaths(w.vst, o);
    std::vector<QString> paths;
    std::vector<TTreeNode*> nodes, expectedNodes;
    for (const auto& e : got) {
      paths.push_back(e.Path);
      nodes.push_back(e.Node);
    }
    for (const char* n : c.nodes) expectedNodes.push_back(At(n));
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(nodes, expectedNodes);
    for (const char* n : c.deleted) At(n)->Data.MFTRec->Deleted = false;
  }
}

// The desktop form replaces the stored path; the repeat check still compares the plain ones.
TEST_F(SelectedPaths, LongPathsConvertEachStoredPath) {
  for (const char* n : {"docs/a.txt", "docs/B.txt", "top.bin"}) w.model().SetSelected(At(n), true);
  TSelectOptions o;
  o.ParentOfFiles = true;
  o.LongPath = [](const QString& p) { return "<" + p + ">"; };
  std::vector<QString> paths;
  for (const auto& e : GetSelectedPaths(w.vst, o)) paths.push_back(e.Path);
  EXPECT_EQ(paths, (std::vector<QString>{"</data/docs>", "</data>"}));
}

// The file view's rows have no nodes: entries carry the records, folder mode still applies.
TEST_F(SelectedPaths, FileViewRows) {
  TFileListView list;
  list.Model().SetRows({s.top, s.a, s.deep, s.b, s.docs});
  for (int r : {0, 1, 3, 4})
    list.selectionModel()->select(list.Model().index(r, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  s.b->Deleted = true;
  std::vector<QString> paths;
  for (const auto& e : GetSelectedPaths(list, {})) {
    paths.push_back(e.Path);
    EXPECT_EQ(e.Node, nullptr);
  }
  EXPECT_EQ(paths, (std::vector<QString>{"/data/top.bin", "/data/docs/a.txt", "/data/docs"}));
  TSelectOptions folderMode;
  folderMode.ParentOfFiles = true;
  const TSelectedPaths folders = GetSelectedPaths(list, folderMode);
  // /data, /data/docs for a.txt; the docs row repeats it right after and is dropped.
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[1].Record, s.docs);
  EXPECT_EQ(folders[1].Path, "/data/docs");
  s.b->Deleted = false;
}

}  // namespace
}  // namespace quarnel::views
