// Folders a scan could not read are marked in the folder tree: the reason as the folder
// cell's tooltip, on the folder itself and on every folder above it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "engine/records/TReadState.h"
#include "tests/views/TreeViewFixture.h"

namespace quarnel::views::test {
namespace {

TEST(FolderTreeReadState, UnreadFoldersAndTheirAncestorsCarryTheReasonAsTooltip) {
  TSample s;
  s.f.R().MarkUnreadFolder(*s.inner, EACCES);
  s.f.R().MarkUnreadFolder(*s.sub2, ENOENT);
  TTreeWindow w;
  w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
  ASSERT_TRUE(w.loading->LoadTree());
  w.ExpandAll();
  auto tip = [&](TTreeNode* n, int column) {
    return w.model().index(int(n->Row), column, w.model().IndexOf(n->Parent)).data(Qt::ToolTipRole).toString();
  };
  TTreeNode* root = w.TopNode();
  TTreeNode* sub = w.Child(root, "sub");
  TTreeNode* docs = w.Child(root, "docs");
  struct Row {
    TTreeNode* node;
    const char* says;  // "" when the folder has no tooltip
  };
  const Row rows[] = {
      {w.Child(sub, "inner"), "permission denied"},
      {w.Child(docs, "sub2"), "vanished"},
      {sub, "below this one"},
      {docs, "below this one"},
      {root, "below this one"},
      {w.Child(root, "empty"), ""},
  };
  for (const Row& row : rows) {
    ASSERT_NE(row.node, nullptr);
    SCOPED_TRACE(row.says);
    const QString text = tip(row.node, colFolder);
    if (*row.says) {
      EXPECT_TRUE(text.contains(QString::fromUtf8(row.says))) << text.toStdString();
    } else {
      EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    }
  }
  // Only the folder cell explains.
  EXPECT_TRUE(tip(sub, colSize).isEmpty());
  EXPECT_EQ(s.f.R().UnreadFolderCount(), 2u);
  w.loading->FreeFileNodes();
  (void)w.m.back().release();  // the fixture owns its reader
}

}  // namespace
}  // namespace quarnel::views::test
