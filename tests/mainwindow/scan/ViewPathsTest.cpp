/*
 * Checks the way from tree nodes to paths and back: finding a node by path, listing visible or
 * selected nodes as entries, and finding the nodes again from those entries. A real scan supplies
 * the records, a hand-built node tree points at them, and TOps tells the functions how to read a
 * node. An entry needs a flag beside its path because a file group shares the path of its folder.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/TNTFS_FILES.h"
#include "mainwindow/scan/ViewPaths.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"

namespace quarnel::mainwindow {
namespace {

// A small stand-in for the folder tree's nodes.
struct TNode {
  engine::PMFT_RECORD Rec = nullptr;
  bool Group = false, Open = false, IgnoreCase = false;
  // Owns the nodes, while Kids lists the same ones as plain pointers in the same order. Each node
  // has its own allocation, so pointers returned by Add stay valid when the vectors grow.
  std::vector<std::unique_ptr<TNode>> KidsOwned;
  std::vector<TNode*> Kids;
  TNode* Add(engine::PMFT_RECORD r, bool group = false) {
    KidsOwned.push_back(std::make_unique<TNode>());
    KidsOwned.back()->Rec = r;
    KidsOwned.back()->Group = group;
    Kids.push_back(KidsOwned.back().get());
    return Kids.back();
  }
};

struct TOps {
  const std::vector<TNode*>& Kids(TNode* n) const { return n->Kids; }
  engine::PMFT_RECORD Record(TNode* n) const { return n->Rec; }
  bool IsFileGroup(TNode* n) const { return n->Group; }
  bool Expanded(TNode* n) const { return n->Open; }
  bool IgnoreCase(TNode* n) const { return n->IgnoreCase; }
};

// Looks at direct children only and compares names exactly. Returns null when none fits.
engine::PMFT_RECORD Child(engine::PMFT_RECORD parent, std::u16string_view name) {
  for (engine::PMFT_RECORD c : parent->Children())
    if (c && c->Name() == name) return c;
  return nullptr;
}

class ViewPaths : public ::testing::Test {
protected:
  void SetUp() override {
    tree.File("docs/a.txt", 1);
    tree.File("docs/b.txt", 1);
    tree.File("docs/sub/c.txt", 1);
    tree.File("other/d", 1);
    reader = engine::TNTFS_FILES::CreateSlow(tree.Path());
    reader->ProcessMFTRecords(u"", u"", false, false, true);
    reader->CalculateDirSizes(true, false, true, false, false);
    rootPath = tree.Path();
    // root / docs / {sub, [files: a.txt b.txt]}, other / d
    top = root.Add(reader->MFTRoot);
    engine::PMFT_RECORD docsRec = Child(reader->MFTRoot, u"docs");
    docs = top->Add(docsRec);
    sub = docs->Add(Child(docsRec, u"sub"));
    group = docs->Add(docsRec, true);  // a file-group record is a copy of its folder's
    a = group->Add(Child(docsRec, u"a.txt"));
    group->Add(Child(docsRec, u"b.txt"));
    other = top->Add(Child(reader->MFTRoot, u"other"));
  }
  test::TTempTree tree;
  std::unique_ptr<engine::TNTFS_FILES> reader;
  std::u16string rootPath;
  // Has no record of its own; paths begin at its child, top.
  TNode root;
  TNode *top, *docs, *sub, *group, *a, *other;
  TOps ops;
};

TEST_F(ViewPaths, FindNodeByPathWalksNamesAndFileGroups) {
  struct Case {
    std::u16string path;
    TNode* node;
  };
  // The group node does not show in a path: a.txt is named directly below docs but found below
  // group.
  const Case cases[] = {
      {rootPath, top},
      {rootPath + u"/", top},
      {rootPath + u"/docs", docs},
      {rootPath + u"/docs/sub", sub},
      {rootPath + u"/docs/a.txt", a},  // through the file-group node
      {rootPath + u"/other", other},
      {rootPath + u"/DOCS", nullptr},  // a walk compares exactly
      {rootPath + u"/docs/zz", nullptr},
      {rootPath + u"x/docs", nullptr},  // a sibling folder whose name starts the same
      {u"/elsewhere", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(FindNodeByPath(&root, c.path, ops), c.node);
  }
  // Set on the top node alone, yet it must also hold for docs and sub, whose own flags stay false.
  top->IgnoreCase = true;  // an NTFS source
  EXPECT_EQ(FindNodeByPath(&root, rootPath + u"/DOCS/Sub", ops), sub);
}

TEST_F(ViewPaths, VisibleAndSelectedPathsRoundTrip) {
  // The group is closed, so it is listed itself but its two files are not.
  top->Open = docs->Open = true;
  const std::vector<TPathEntry> visible = GetVisiblePaths(&root, ops);
  const std::vector<TPathEntry> expected = {{rootPath, false},
                                            {rootPath + u"/docs", false},
                                            {rootPath + u"/docs/sub", false},
                                            {rootPath + u"/docs", true},
                                            {rootPath + u"/other", false}};
  EXPECT_EQ(visible, expected);
  EXPECT_TRUE(SameFirstTopLevel(&root, visible, ops));
  for (const TPathEntry& e : visible) EXPECT_NE(NodeOfEntry(&root, e, ops), nullptr);
  // Entries 1 and 3 have the same path, and only the flag leads to the group instead of docs.
  EXPECT_EQ(NodeOfEntry(&root, visible[3], ops), group);

  // A deleted record is left out of the selection, so three nodes give two entries, in the order
  // they were passed.
  other->Rec->Deleted = true;
  const std::vector<TPathEntry> selected = GetSelectedPathsOf(std::vector<TNode*>{a, other, group}, ops);
  EXPECT_EQ(selected,
            (std::vector<TPathEntry>{{rootPath + u"/docs/a.txt", false}, {rootPath + u"/docs", true}}));
  other->Rec->Deleted = false;
  EXPECT_FALSE(SameFirstTopLevel(&root, {{u"/another/source", false}}, ops));
}

}  // namespace
}  // namespace quarnel::mainwindow
