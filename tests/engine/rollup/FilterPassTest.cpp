/*
 * Builds small and random record trees, runs FilterResults over them and checks which records end
 * up with Filtered set. A record is shown when it passes the include and misses the exclude, and a
 * folder is also shown when something below it is. The flags reach the totals and child lists at
 * the next RollUp, so a test that reads those rolls up after filtering, while one with size terms
 * rolls up before it. The random test works the flags out again record by record with ParseFilter
 * and MatchFilter and compares them entry by entry.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "engine/filter/FilterFuncs.h"
#include "tests/engine/rollup/TreeFixture.h"

using namespace quarnel::engine;
using quarnel::engine::test::OnSmallStack;
using quarnel::engine::test::TTreeFixture;

namespace {

// The unfiltered records' paths.
std::set<std::u16string> Shown(TNTFS_FILES& r) {
  // A set drops the list order and merges equal paths, so its size equals the record count only if
  // nothing is filtered and all paths differ.
  std::set<std::u16string> out;
  for (PMFT_RECORD p : r.FFileList)
    if (p && !p->Filtered) out.insert(GetRecordPath(*p));
  return out;
}

// Nine records with distinct paths. Of the file sizes 10, 5000, 1, 3000 and 7 only b.pdf lies
// above 4K, and c.TXT is in capitals so that *.txt has to match regardless of case.
struct TSample {
  TTreeFixture t;
  PMFT_RECORD root, docs, deep, tmp;
  TSample() {
    root = t.Root(u"/data");
    docs = t.Dir(root, u"docs");
    t.File(docs, u"a.txt", 10, 4096);
    t.File(docs, u"b.pdf", 5000, 8192);
    deep = t.Dir(docs, u"deep");
    t.File(deep, u"c.TXT", 1, 4096);
    tmp = t.Dir(root, u"tmp");
    t.File(tmp, u"x.tmp", 3000, 4096);
    t.File(root, u"top.bin", 7, 4096);
  }
};

}  // namespace

TEST(FilterPass, IncludeShowsMatchesAndTheFoldersLeadingToThem) {
  TSample s;
  s.t->FilterResults(u"*.txt", u"", false, false, false);
  EXPECT_EQ(Shown(s.t.R()), (std::set<std::u16string>{u"/data", u"/data/docs", u"/data/docs/a.txt",
                                                      u"/data/docs/deep", u"/data/docs/deep/c.TXT"}));
  // The roll-up reads the new flags: a.txt and c.TXT remain, which gives two files and 10 + 1 = 11
  // bytes.
  s.t.RollUp();
  EXPECT_EQ(s.root->SubFoldersNumFiles(), 2);
  EXPECT_EQ(s.root->SubFoldersTotSize, 11u);
  EXPECT_EQ(s.root->Children().size(), 1u);  // tmp and top.bin are hidden
}

TEST(FilterPass, BlankFiltersLeaveTheFlagsUnlessForced) {
  TSample s;
  s.tmp->Filtered = true;  // as a walk's exclude left it
  // Blanks count as an empty filter, so without force the flag set by hand survives.
  s.t->FilterResults(u"  ", u"", false, false, false);
  EXPECT_TRUE(s.tmp->Filtered);
  EXPECT_FALSE(s.docs->Filtered);
  s.t->FilterResults(u"", u"\t", true, false, false);  // forced: empty filters match all
  EXPECT_FALSE(s.tmp->Filtered);
  EXPECT_EQ(Shown(s.t.R()).size(), s.t->FFileList.size());
}

TEST(FilterPass, ExcludeMatchesWithSizeTermsOff) {
  struct Case {
    std::u16string include, exclude;
    std::set<std::u16string> shown;
  } cases[] = {
      {u"",
       u"*.tmp",
       {u"/data", u"/data/docs", u"/data/docs/a.txt", u"/data/docs/b.pdf", u"/data/docs/deep",
        u"/data/docs/deep/c.TXT", u"/data/tmp", u"/data/top.bin"}},
      // Size items of the exclude count as matched, whatever the size: every .tmp goes.
      {u"",
       u"*.tmp >1M",
       {u"/data", u"/data/docs", u"/data/docs/a.txt", u"/data/docs/b.pdf", u"/data/docs/deep",
        u"/data/docs/deep/c.TXT", u"/data/tmp", u"/data/top.bin"}},
      // Excluding a folder by name does not hide it while its contents are shown (the walk
      // is what prunes such folders while reading).
      {u"",
       u"docs",
       {u"/data", u"/data/docs", u"/data/docs/a.txt", u"/data/docs/b.pdf", u"/data/docs/deep",
        u"/data/docs/deep/c.TXT", u"/data/tmp", u"/data/tmp/x.tmp", u"/data/top.bin"}},
      // In the include they are evaluated.
      {u">4K", u"", {u"/data", u"/data/docs", u"/data/docs/b.pdf"}},
      {u"*.txt|*.pdf",
       u"b*",
       {u"/data", u"/data/docs", u"/data/docs/a.txt", u"/data/docs/deep", u"/data/docs/deep/c.TXT"}},
      // A path item switches both filters to full paths.
      {u"",
       u"docs/deep/",
       {u"/data", u"/data/docs", u"/data/docs/a.txt", u"/data/docs/b.pdf", u"/data/tmp", u"/data/tmp/x.tmp",
        u"/data/top.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.include.begin(), c.include.end()) + " / " +
                 std::string(c.exclude.begin(), c.exclude.end()));
    // Each case needs a fresh sample, or the flags left by one filter would be the starting point
    // of the next.
    TSample s;
    s.t.RollUp();  // folder sizes for the size terms
    s.t->FilterResults(c.include, c.exclude, false, false, false);
    EXPECT_EQ(Shown(s.t.R()), c.shown);
  }
}

// Paths built one name at a time during the walk must be the paths the matcher would build.
TEST(FilterPass, FullPathsEqualThoseBuiltPerRecord) {
  const std::u16string roots[] = {u"/", u"/mnt/data", u"C:", u"\\\\server\\share", u""};
  const std::u16string filters[] = {u"*/d1*/*", u"e/", u"/^.:.d/", u"*\\f1", u"=folder"};
  std::mt19937 rng(5);
  for (const auto& rootName : roots) {
    TTreeFixture t;
    std::vector<PMFT_RECORD> dirs{t.Root(rootName)};
    for (int i = 0; i < 300; ++i) {
      PMFT_RECORD parent = dirs[rng() % dirs.size()];
      const std::u16string name = (rng() % 2 ? u"d" : u"e") + std::u16string(1, char16_t(u'0' + rng() % 3));
      if (rng() % 3 == 0) {
        dirs.push_back(t.Dir(parent, name));
      } else {
        t.File(parent, u"f" + name, 1, 1);
      }
    }
    for (const auto& f : filters) {
      SCOPED_TRACE(std::string(rootName.begin(), rootName.end()) + " " + std::string(f.begin(), f.end()));
      t->FilterResults(f, u"", false, true, false);
      TFilters_AND parsed;
      bool fullPath = true;
      ParseFilter(f, parsed, fullPath);
      std::vector<bool> expected;
      // Here true means hidden, hence the negation. At this stage each record is judged alone,
      // without regard to what lies below it.
      for (PMFT_RECORD p : t->FFileList) expected.push_back(!MatchFilter(*p, parsed, true, true));
      // Each shown record now clears the flag of all its ancestors, found by searching the list
      // for their pointers. A folder cleared this way may be visited later itself, which changes
      // nothing because its own ancestors are clear already.
      for (size_t i = 0; i < t->FFileList.size(); ++i) {
        if (expected[i]) continue;
        for (PMFT_RECORD a = t->FFileList[i]->ParentMFTRec; a; a = a->ParentMFTRec)
          for (size_t k = 0; k < t->FFileList.size(); ++k)
            if (t->FFileList[k] == a) expected[k] = false;
      }
      for (size_t i = 0; i < t->FFileList.size(); ++i)
        ASSERT_EQ(t->FFileList[i]->Filtered, expected[i])
            << quarnel::platform::Utf16ToUtf8(GetRecordPath(*t->FFileList[i]));
    }
  }
}

TEST(FilterPass, DeepTreesAndParentCycles) {
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"/");
  PMFT_RECORD p = root;
  for (int i = 0; i < 10000; ++i) p = t.Dir(p, u"d");
  PMFT_RECORD bottom = t.File(p, u"bottom.txt", 1, 1);
  PMFT_RECORD a = t.Dir(root, u"a");
  PMFT_RECORD b = t.Dir(a, u"b");
  PMFT_RECORD x = t.File(b, u"x.txt", 1, 1);
  a->ParentMFTRec = b;  // a damaged read's cycle
  OnSmallStack([&] {
    // The match sits below 10000 nested folders, so the shown state has to travel from bottom
    // through p up to the root without using stack for each level.
    t->FilterResults(u"d/bottom*", u"", false, false, false);
    EXPECT_FALSE(bottom->Filtered);
    EXPECT_FALSE(root->Filtered);
    EXPECT_FALSE(p->Filtered);
    // From x the parents run b, a, b, a and so on and never reach null, so the pass has to end by
    // itself and still show a.
    t->FilterResults(u"*.txt", u"", false, true, false);
    EXPECT_FALSE(x->Filtered);
    EXPECT_FALSE(a->Filtered);
  });
}
