#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/rollup/TreeFixture.h"

using namespace quarnel::engine;
using quarnel::engine::test::TTreeFixture;

TEST(NameOrder, PreOrderWithChildrenSortedByName) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD zeta = t.Dir(root, u"zeta");
  PMFT_RECORD beta = t.File(root, u"Beta", 1, 1);
  PMFT_RECORD alpha = t.Dir(root, u"alpha");
  PMFT_RECORD inZeta = t.File(zeta, u"a", 1, 1);
  PMFT_RECORD inAlpha2 = t.File(alpha, u"y", 1, 1);
  PMFT_RECORD inAlpha1 = t.File(alpha, u"X", 1, 1);
  t.RollUp();
  int32_t i = 7;
  t->SetNameSortIndex(root, i);
  EXPECT_EQ(i, 14);
  // root, alpha, X, y, Beta, zeta, a
  const std::vector<PMFT_RECORD> order{root, alpha, inAlpha1, inAlpha2, beta, zeta, inZeta};
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k]->SortNameIndex, int32_t(7 + k)) << k;
  // The lists stay sorted for the views.
  EXPECT_EQ(root->Children()[0], alpha);
  EXPECT_EQ(root->Children()[2], zeta);
  // A second root continues the count; nil is ignored.
  TTreeFixture u;
  PMFT_RECORD other = u.Root(u"/other");
  u.RollUp();
  u->SetNameSortIndex(other, i);
  u->SetNameSortIndex(nullptr, i);
  EXPECT_EQ(other->SortNameIndex, 14);
  EXPECT_EQ(i, 15);
}

TEST(NameOrder, NamesEqualWhenFoldedStayAdjacentInTheirEarlierOrder) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD b = t.File(root, u"b", 1, 1);
  PMFT_RECORD upper = t.File(root, u"README", 1, 1);
  PMFT_RECORD accent = t.File(root, u"réadme", 1, 1);
  PMFT_RECORD lower = t.File(root, u"readme", 1, 1);
  PMFT_RECORD a = t.File(root, u"a", 1, 1);
  t.RollUp();
  int32_t i = 1;
  t->SetNameSortIndex(root, i);  // first numbering: all ties were 0, list order decides
  EXPECT_EQ(a->SortNameIndex, 2);
  EXPECT_EQ(b->SortNameIndex, 3);
  EXPECT_EQ(upper->SortNameIndex, 4);
  EXPECT_EQ(accent->SortNameIndex, 5);
  EXPECT_EQ(lower->SortNameIndex, 6);
  // A later numbering keeps the earlier order of the tied names, whatever the list order.
  upper->SortNameIndex = 30;
  accent->SortNameIndex = 10;
  lower->SortNameIndex = 20;
  t.RollUp();
  i = 1;
  t->SetNameSortIndex(root, i);
  EXPECT_EQ(accent->SortNameIndex, 4);
  EXPECT_EQ(lower->SortNameIndex, 5);
  EXPECT_EQ(upper->SortNameIndex, 6);
}
