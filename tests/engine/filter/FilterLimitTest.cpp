// Regular expressions that cannot be decided within PCRE2's limits, or that take too long
// over a pass, are an error of the filter: the pass stops and says so, and never reports
// them as "no match".

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/filter/FilterFuncs.h"
#include "engine/filter/TFilterBudget.h"
#include "platform/text/Utf.h"
#include "tests/platform/TempDir.h"
#include "tests/engine/rollup/TreeFixture.h"

using namespace quarnel::engine;
using quarnel::engine::test::TTreeFixture;

namespace {

const std::u16string kMany(30, u'a');

std::set<std::u16string> ShownNames(TNTFS_FILES& r) {
  std::set<std::u16string> out;
  for (PMFT_RECORD p : r.FFileList)
    if (p && !p->Filtered && !p->IsFolder()) out.emplace(p->Name());
  return out;
}

}  // namespace

TEST(FilterLimits, ExpressionsBeyondTheLimitsStopThePassWithAnError) {
  struct Row {
    const char16_t* include;
    const char16_t* exclude;
    bool fullPath;
    bool tooComplex;
    std::set<std::u16string> shown;  // after the pass (every file when it stopped)
  };
  const std::u16string ends = kMany + u"!", other = kMany + u"b!", plain = u"plain.txt";
  const std::set<std::u16string> all{ends, other, plain};
  const Row rows[] = {
      // Every name ending in "!" matches, but PCRE2 backtracks past its limits finding it.
      {u"/(?:(a+)+x)?!$/", u"", false, true, all},
      {u"", u"/(?:(a+)+x)?!$/", false, true, all},
      {u"/(a+)+$/", u"", false, true, all},
      {u"/(a+)+$/", u"", true, true, all},
      // The same question asked plainly is answered.
      {u"/a+!$/", u"", false, false, {ends}},
      {u"", u"/a+b?!$/", false, false, {plain}},
      {u"/\\.txt$/", u"", true, false, {plain}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(quarnel::platform::Utf16ToUtf8(std::u16string(row.include) + u" | " + row.exclude));
    TTreeFixture t;
    PMFT_RECORD root = t.Root(u"/data");
    PMFT_RECORD d = t.Dir(root, u"d");
    t.File(d, ends, 1, 0);
    t.File(d, other, 2, 0);
    t.File(root, plain, 3, 0);
    for (PMFT_RECORD p : t->FFileList) p->Filtered = true;  // a pass that stops shows all again
    t->FilterResults(row.include, row.exclude, true, row.fullPath, false);
    EXPECT_EQ(!t->FilterError.empty(), row.tooComplex) << quarnel::platform::Utf16ToUtf8(t->FilterError);
    if (row.tooComplex) {
      EXPECT_TRUE(t->FilterError.starts_with(kExpressionTooComplex));
    }
    EXPECT_EQ(ShownNames(t.R()), row.shown);
  }
}

TEST(FilterLimits, APassThatSpendsItsTimeStopsAndNamesTheExpression) {
  // No time to spend at all: the first timed match exceeds the budget.
  TFilterBudget none(0, 0);
  std::unique_ptr<TFilterRegex> re = TFilterRegex::Compile(u"b");
  ASSERT_TRUE(re);
  EXPECT_FALSE(none.Exceeded());
  EXPECT_TRUE(re->Exec(u"abc", &none));
  EXPECT_TRUE(none.Exceeded());
  EXPECT_EQ(none.Message(), u"The expression is too complex: /b/");
  // A generous budget lets the same matches through.
  TFilterBudget plenty;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(re->Exec(u"abc", &plenty));
  EXPECT_FALSE(plenty.Exceeded());
  EXPECT_TRUE(plenty.Message().empty());
}

namespace {

std::unique_ptr<TNTFS_FILES> Walk(const std::string& path, const std::u16string& include,
                                  const std::u16string& exclude, int workers) {
  TSourceDescriptor d;
  d.Path = path;
  auto r = std::make_unique<TNTFS_FILES>(d);
  r->FWalkMaxWorkers = workers;
  r->ProcessMFTRecords(include, exclude, false, false, false);
  return r;
}

}  // namespace

TEST(FilterLimits, AWalkWhoseExcludeIsTooComplexFails) {
  quarnel::test::TempDir t;
  mkdir((t / "sub").c_str(), 0755);
  std::ofstream(t / (quarnel::platform::Utf16ToUtf8(kMany) + "!")) << "x";
  std::ofstream(t / ("sub/" + quarnel::platform::Utf16ToUtf8(kMany) + "!")) << "x";
  for (int workers : {0, 2}) {
    auto r = Walk(t.path.string(), u"", u"/(?:(a+)+x)?!$/", workers);
    EXPECT_TRUE(r->WasError);
    EXPECT_TRUE(r->ErrorMEssage.starts_with(kExpressionTooComplex))
        << quarnel::platform::Utf16ToUtf8(r->ErrorMEssage);
  }
}

TEST(FilterLimits, TheFilterPassDoesNotMatchTheWalksExcludeAgain) {
  quarnel::test::TempDir t;
  std::ofstream(t / "keep.txt") << "x";
  std::ofstream(t / "drop.tmp") << "x";
  auto r = Walk(t.path.string(), u"/x/", u"*.tmp", 0);
  ASSERT_FALSE(r->WasError);
  PMFT_RECORD keep = nullptr;
  for (PMFT_RECORD p : r->FFileList)
    if (p->Name() == u"keep.txt") keep = p;
  ASSERT_NE(keep, nullptr);
  ASSERT_EQ(r->FFileList.size(), 2u);  // drop.tmp was never stored
  // The walk's match stands: a record it kept is not matched again by the same exclude (its
  // name is changed here only to see whether it is).
  static const char16_t renamed[] = u"keep.tmp";
  keep->Filename = renamed;
  r->FilterResults(u"", u"*.tmp", true, false, false);
  EXPECT_FALSE(keep->Filtered);
  // Another exclude is matched.
  r->FilterResults(u"", u"*.tmp|nothing", true, false, false);
  EXPECT_TRUE(keep->Filtered);
  // So is the same text in another form: a full-path include turns the exclude full-path.
  r->FilterResults(u"/d/", u"*.tmp", true, false, false);
  EXPECT_TRUE(keep->Filtered);
}
