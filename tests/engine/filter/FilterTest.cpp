#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/filter/FilterFuncs.h"
#include "engine/records/RecordOps.h"
#include "engine/records/TRecordStore.h"
#include "platform/text/Utf.h"

using namespace quarnel::engine;

namespace {

constexpr uint64_t kGiB = 1ull << 30;

double Day(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  return double((sys_days(year(y) / month(m) / day(d)) - sys_days(year(1899) / December / 30)).count());
}

double NowUtc() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0 + 25569.0;
}

// Two small trees: a walk of /data (separator "/") and a Windows-made dump of C: ("\").
class FilterFixture : public ::testing::Test {
protected:
  void SetUp() override {
    savedOffset = LocalTimeOffset;
    LocalTimeOffset = 0;
    SetFilterDecimalSeparator(u'.');

    PMFT_RECORD root = Folder("root", u"/data", nullptr, 3 * kGiB);
    PMFT_RECORD docs = Folder("docs", u"Docs", root, 2 * kGiB);
    PMFT_RECORD report = File("report", u"Report.TXT", docs, 2048, 4096);
    report->ModifiedDate = Day(2024, 1, 15) + 0.5;
    PMFT_RECORD photo = File("photo", u"photo.jpg", docs, 3 * (kGiB / 2), 0);
    File("notes", u"notes", docs, 2, 4096);
    File("mp3dot", u".mp3", docs, 1, 4096);
    File("song", u"Song.MP3", docs, 1, 4096);
    File("foobar", u"foobar", docs, 1, 4096);
    PMFT_RECORD windows = Folder("windows", u"Windows", root, 10);
    PMFT_RECORD sys32 = Folder("sys32", u"System32", windows, 10);
    File("tmp", u"a.tmp", sys32, 10, 4096);
    File("cafe", u"café.txt", root, 1, 4096);
    File("bad", std::u16string(u"bad") + char16_t(0xDC80) + u"name.txt", root, 1, 4096);
    File("filemy", u"file my.txt", root, 1, 4096);
    File("quotes", u"say\" \"hi.txt", root, 1, 4096);
    File("excl", u"!x.txt", root, 1, 4096);
    File("minus5", u"a>-5b", root, 1, 4096);
    File("paren", u"(ab", root, 1, 4096);
    File("back", u"back\\slash.txt", root, 1, 4096);
    File("foo", u"foo.txt", root, 1, 4096);
    File("long", std::u16string(101, u'x'), root, 1, 4096);
    PMFT_RECORD fresh = File("fresh", u"fresh.txt", root, 1, 4096);
    fresh->ModifiedDate = NowUtc();
    PMFT_RECORD placeholder = Folder("placeholder", u"", root, 0);
    File("orphan", u"orphan.txt", placeholder, 1, 4096);

    group = new TDUPFILES{1, {report, photo}};
    report->DupFiles = photo->DupFiles = group;

    PMFT_RECORD c = Folder("c", u"C:", nullptr, 100);
    PMFT_RECORD users = Folder("users", u"Users", c, 100);
    PMFT_RECORD ann = Folder("ann", u"ann", users, 100);
    File("x", u"x.txt", ann, 100, 4096);
  }
  void TearDown() override {
    for (auto& [key, rec] : recs) ReleaseDupFiles(*rec);
    LocalTimeOffset = savedOffset;
    SetFilterDecimalSeparator(0);
  }

  PMFT_RECORD Make(const char* key, std::u16string_view name, PMFT_RECORD parent) {
    PMFT_RECORD r = store.NewRecord();
    store.SetName(*r, name);
    r->ParentMFTRec = parent;
    r->ModifiedDate = Day(2020, 6, 1);
    recs[key] = r;
    return r;
  }
  PMFT_RECORD Folder(const char* key, std::u16string_view name, PMFT_RECORD parent, uint64_t total) {
    PMFT_RECORD r = Make(key, name, parent);
    r->FileRecFlags = 3;
    r->SubFoldersTotSize = r->SubFoldersTotSizeAlloc = total;
    return r;
  }
  PMFT_RECORD File(const char* key, std::u16string_view name, PMFT_RECORD parent, uint64_t size,
                   uint64_t alloc) {
    PMFT_RECORD r = Make(key, name, parent);
    r->FileRecFlags = 1;
    r->FileSize = r->SubFoldersTotSize = size;
    r->AllocSize = r->SubFoldersTotSizeAlloc = alloc;
    return r;
  }

  TRecordStore store;
  std::map<std::string, PMFT_RECORD> recs;
  TDUPFILES* group = nullptr;
  double savedOffset = 0;
};

std::string Narrow(std::u16string_view s) { return quarnel::platform::Utf16ToUtf8(s); }

struct Row {
  std::u16string_view filter;
  const char* record;
  bool expect;
  bool fullPath = false;  // the caller's preset (the user's "match entire path")
  bool sizeTerms = true;
};

const Row kRows[] = {
    // Empty texts match everything.
    {u"", "report", true},
    {u"   ", "docs", true},
    // Text found anywhere in the name, folded for case and accents.
    {u"port", "report", true},
    {u"PORT", "report", true},
    {u"xyz", "report", false},
    {u"CAFE", "cafe", true},
    {u"Café", "cafe", true},
    // Wildcards cover the whole name; "?" is one unit, also one that was a stray byte.
    {u"*.txt", "report", true},
    {u"rep*", "report", true},
    {u"rep?rt.txt", "report", true},
    {u"*rep", "report", false},
    {u"r*t", "report", true},
    {u"bad?name*", "bad", true},
    {u"*", "notes", true},
    {u"*", "placeholder", false},  // no name, nothing to match
    {u"*.*", "notes", true},
    {u"\"*.*\"", "notes", false},
    {u"\"*.*\"", "report", true},
    {u"*.", "notes", true},
    {u"*.", "report", false},
    {u"*.mp3", "song", true},
    {u"*.mp3", "mp3dot", true},
    {u"*.mp3", "song", true, true},
    {u"*.mp3", "mp3dot", true, true},
    {u"*.", "notes", true, true},
    {u"*.", "report", false, true},
    // Negation, empty items, empty groups.
    {u"!txt", "report", false},
    {u"!txt", "photo", true},
    {u"!", "report", true},
    {u"!\"\"", "report", true},
    {u"\"\"", "report", false},
    // Groups and alternatives.
    {u"rep txt", "report", true},
    {u"rep jpg", "report", false},
    {u"rep|jpg", "photo", true},
    {u"rep | jpg", "photo", true},
    {u"rep  |  jpg", "photo", true},
    {u"rep|  jpg", "photo", true},  // any number of blanks around "|"
    {u"rep   |jpg", "photo", true},
    {u"rep|", "report", true},
    {u"rep|", "photo", false},
    {u"|rep", "report", true},
    {u"rep !jpg|txt", "report", true},
    // Quoting: literal blanks, "!", comparisons; quotes inside an item stay in its text.
    {u"\"file my\"", "filemy", true},
    {u"\"my file\"", "filemy", false},
    {u"my file", "filemy", true},
    {u"\"!x\"", "excl", true},
    {u"!\"x.t\"", "excl", false},
    {u"\">1k\"", "report", false},
    {u">1k", "report", true},
    {u"y\" \"h", "quotes", true},
    {u"\"unbalanced rest", "filemy", false},
    // Sizes: files by FileSize, folders by their total; units, "B", rounding ties to even.
    {u">1K", "report", true},
    {u">2K", "report", false},
    {u">=2K", "report", true},
    {u"=2048", "report", true},
    {u"=2048B", "report", true},
    {u"<2kb", "report", false},
    {u"<=2KB", "report", true},
    {u"S=2048", "report", true},
    {u"s>1k", "report", true},
    {u"=0.5K", "notes", false},
    {u"=1.5", "notes", true},  // 1.5 rounds to 2
    {u"=2.5", "notes", true},  // 2.5 rounds to 2 as well
    {u"=2.4", "notes", true},
    {u"=1.5G", "photo", true},
    {u"=1.5g", "photo", true},
    {u">1G", "docs", true},
    {u">1G", "report", false},
    {u"<1T", "docs", true},
    {u">=2M", "docs", true},
    {u">9000000T", "docs", false},  // saturates: nothing is that large
    {u"<9000000T", "docs", true},
    {u"=1e3", "report", false},
    {u"=2.048e3", "report", true},
    {u"<1e-999", "notes", false},  // reads as 0
    {u">1e999", "docs", false},    // saturates
    {u">-5", "minus5", true},      // no size: a text item
    {u">-5", "report", false},
    {u"1024", "report", false},  // no operator: text
    // Allocated sizes.
    {u"A=4096", "report", true},
    {u"A=4K", "report", true},
    {u"a>4K", "report", false},
    {u"A=0", "photo", true},
    {u"A=0", "report", false},
    {u"A>1G", "docs", true},
    // Size terms off (the exclude's rule): size, allocated and "=folder" count as matched.
    {u">1G", "report", true, false, false},
    {u"A=0", "report", true, false, false},
    {u"!>1G", "docs", false, false, false},
    {u"=folder", "report", true, false, false},
    {u"!=folder", "docs", false, false, false},
    {u"=file", "docs", false, false, false},
    {u"NAMELEN>100", "report", false, false, false},
    {u"<2000-01-01", "report", false, false, false},
    {u"DUPCOUNT>=1", "notes", false, false, false},
    // Dates: the local day of ModifiedDate; any non-digit separators; day offsets.
    {u">2024-01-01", "report", true},
    {u"<2024-01-01", "report", false},
    {u"=2024-01-15", "report", true},
    {u"=2024/01/15", "report", true},
    {u"=2024.01.15", "report", true},
    {u"=2024-01-20-5", "report", true},
    {u"=2024-01-10+5", "report", true},
    {u"=2024-01-10+x", "report", false},  // an offset that does not read counts 0
    {u">=2024-01-16", "report", false},
    {u"A>2024-01-01", "report", true},  // a date compares the day whatever the prefix
    {u"=2024-02-30", "report", false},  // no such day: text
    {u"=20240115", "report", false},    // a number, so a size
    {u"=TODAY", "fresh", true},
    {u"=today", "fresh", true},
    {u">TODAY-1", "fresh", true},
    {u"<TODAY-30", "fresh", false},
    {u"<TODAY-30", "report", true},
    {u"<TODAY+1", "fresh", true},
    // Name and path lengths.
    {u"NAMELEN=10", "report", true},
    {u"namelen>10", "report", false},
    {u"NAMELEN>100", "long", true},
    {u"PATHLEN=21", "report", true},  // /data/Docs/Report.TXT
    {u"PATHLEN=10", "docs", true},    // /data/Docs, no closing separator
    {u"PATHLEN=2", "c", true},        // a drive root counts as C:
    {u"PATHLEN=5", "root", true},
    {u"PATHLEN=16", "orphan", true},  // /data/ + unnamed + orphan.txt: no doubled separator
    // Duplicates.
    {u"DUPCOUNT>=1", "report", true},
    {u"DUPCOUNT>=1", "notes", false},
    {u"DUPCOUNT=0", "notes", true},
    {u"DUPSIZE=2048", "report", true},
    {u"DUPSIZE=0", "notes", true},
    {u"=dup", "photo", true},
    {u"=dups", "notes", false},
    // Kinds.
    {u"=folder", "docs", true},
    {u"=Folders", "docs", true},
    {u"=folder", "report", false},
    {u"=file", "report", true},
    {u"=FILES", "docs", false},
    {u"!=file", "docs", true},
    {u"A=folder", "docs", true},  // a kind test, whatever the prefix
    // Full paths: an item holding "/" (or "\") switches to them.
    {u"Docs/", "report", true},
    {u"Docs/", "docs", true},  // a folder's path ends in its separator
    {u"Docs/", "cafe", false},
    {u"docs\\report", "report", true},
    {u"\\windows\\", "windows", true},
    {u"\\windows\\", "tmp", true},
    {u"\\windows\\", "docs", false},
    {u"Docs/*.txt", "report", true},
    {u"Docs/*.txt", "photo", false},
    {u"Docs/*", "docs", true},
    {u"rep* docs/", "report", true},  // the earlier item gets the full-path form as well
    {u"foo*", "foo", true, true},
    {u"foo*", "foobar", true, true},
    {u"rep*", "report", true, true},
    {u"report", "report", true, true},
    {u"data", "photo", true, true},  // found in an ancestor's name
    {u"ocs/rep", "report", true},
    {u"Users/ann", "x", true},  // a Windows-made result: its "\" matches "/"
    {u"users\\ann\\*.txt", "x", true},
    {u"C:/users", "x", true},
    {u"back/slash", "back", false},  // a "\" in a Linux name is no separator
    {u"back\\slash", "back", false},
    {u"/data/(ab", "paren", true},  // no valid expression: found as text in the path
    {u"/", "x", true, true},        // no expression: the text "/" is found in any path
    // Regular expressions: case-insensitive, anywhere; "/" inside switches to full paths.
    {u"/^rep/", "report", true},  // name mode: a path would begin with "/data"
    {u"/^rep/", "photo", false},
    {u"/^rep", "report", true},
    {u"/\\.txt$/", "report", true},
    {u"/\\.tmp$/", "tmp", true},
    {u"/\\.tmp$/", "report", false},
    {u"/data/docs", "report", true},
    {u"/^/data/docs/", "report", true},
    {u"/^/data/docs/", "cafe", false},
    {u"/\"file my\"/", "filemy", true},
    {u"/\"^(song|photo)\\.\"/", "photo", true},  // quotes keep "|" and blanks inside an expression
    {u"/^(song|photo)\\./", "photo", false},     // unquoted, "|" splits the expression
    {u"/CAFÉ/", "cafe", true},
    {u"/^bad/", "bad", true},
    {u"/name\\.txt$/", "bad", true},  // a lone surrogate in the name does not stop the match
    {u"/a(b/", "report", false},
    {u"!/a(b/", "report", true},
    {u"/^foo/|/^song/", "song", true},
    {u"!/^rep/", "report", false},
    {u"/x{101}/", "long", true},
    {u"/\\d/", "report", false},
    {u"/rep/ =file", "report", true},
};

TEST_F(FilterFixture, TableOfTextsAndRecords) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(Narrow(row.filter) + " on " + row.record);
    ASSERT_TRUE(recs.count(row.record));
    TFilters_AND filters;
    bool fullPath = row.fullPath;
    ParseFilter(row.filter, filters, fullPath);
    EXPECT_EQ(MatchFilter(*recs[row.record], filters, fullPath, row.sizeTerms), row.expect);
    // A caller that hands the path in gets the same answer.
    std::u16string path;
    const char16_t sep = BuildRecordPathInto(*recs[row.record], false, true, path);
    EXPECT_EQ(MatchFilter(*recs[row.record], filters, fullPath, row.sizeTerms, path, sep), row.expect);
  }
}

TEST_F(FilterFixture, LocalTimeOffsetMovesTheDay) {
  PMFT_RECORD r = recs["report"];
  r->ModifiedDate = Day(2024, 1, 15) + 23.0 / 24;
  TFilters_AND filters;
  bool fullPath = false;
  ParseFilter(u"=2024-01-16", filters, fullPath);
  EXPECT_FALSE(MatchFilter(*r, filters, false, true));
  LocalTimeOffset = 2.0 / 24;
  EXPECT_TRUE(MatchFilter(*r, filters, false, true));
  LocalTimeOffset = -1;
  ParseFilter(u"=2024-01-14", filters, fullPath);
  EXPECT_TRUE(MatchFilter(*r, filters, false, true));
}

TEST_F(FilterFixture, DecimalSeparatorIsTheRegionalOne) {
  PMFT_RECORD photo = recs["photo"];
  TFilters_AND filters;
  bool fullPath = false;
  SetFilterDecimalSeparator(u',');
  ParseFilter(u"=1,5G", filters, fullPath);
  EXPECT_TRUE(MatchFilter(*photo, filters, false, true));
  ParseFilter(u"=1.5G", filters, fullPath);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0][0].sizeop, 0);  // a text item there
  EXPECT_FALSE(MatchFilter(*photo, filters, false, true));
}

TEST(FilterParse, Structure) {
  struct Case {
    std::u16string_view text;
    std::vector<size_t> itemsPerGroup;
  } cases[] = {
      {u"", {}},
      {u" \t ", {}},
      {u"a b", {1, 1}},
      {u"a|b", {2}},
      {u"a  |  b", {2}},
      {u"a|  b", {2}},
      {u"a   |b c", {2, 1}},
      {u"a|", {1}},
      {u"a||b", {2}},
      {u"\"\"", {0}},
      {u"\"a b\"|c", {2}},
      {u"\"a b", {1}},
      {u"x\"a b\"y z", {1, 1}},
      {u"/\"a b\"/", {1}},
      {u"!", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    TFilters_AND filters;
    bool fullPath = false;
    ParseFilter(c.text, filters, fullPath);
    ASSERT_EQ(filters.size(), c.itemsPerGroup.size());
    for (size_t g = 0; g < filters.size(); ++g) EXPECT_EQ(filters[g].size(), c.itemsPerGroup[g]);
  }
}

TEST(FilterParse, NormalizeSeparators) {
  EXPECT_EQ(NormalizeFilterSeparators(u"a | b"), u"a|b");
  EXPECT_EQ(NormalizeFilterSeparators(u"a|   b  |c"), u"a|b|c");
  EXPECT_EQ(NormalizeFilterSeparators(u"\"a | b\" c"), u"\"a|b\" c");  // quotes are not considered
  EXPECT_EQ(NormalizeFilterSeparators(u"  a  b  "), u"  a  b  ");
}

TEST(FilterParse, FullPathFlag) {
  struct Case {
    std::u16string_view text;
    bool preset, after;
  } cases[] = {
      {u"foo", false, false},    {u"docs/x", false, true},    {u"docs\\x", false, true},
      {u"/^abc/", false, false}, {u"/home/ann", false, true}, {u"/a\\/b/", false, true},
      {u"/\\d+/", false, false}, {u"\"a/b\"", false, true},   {u">1K", false, false},
      {u"foo", true, true},      {u"/^abc/", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    TFilters_AND filters;
    bool fullPath = c.preset;
    ParseFilter(c.text, filters, fullPath);
    EXPECT_EQ(fullPath, c.after);
  }
}

TEST(FilterParse, ItemFields) {
  TFilters_AND filters;
  bool fullPath = false;
  ParseFilter(u"*.MP3 !Abc >=1.5k /a(b/ \\Win\\*", filters, fullPath);
  ASSERT_EQ(filters.size(), 5u);
  const TFilterItem& ext = filters[0][0];
  EXPECT_TRUE(ext.fileextension && ext.wildcards);
  EXPECT_EQ(ext.filtertext, u"*.mp3");  // folded once, at parse time
  EXPECT_TRUE(filters[1][0].NOTFlag);
  EXPECT_EQ(filters[1][0].filtertext, u"abc");
  EXPECT_EQ(filters[2][0].sizeop, kFilterOpGe);
  EXPECT_EQ(filters[2][0].sizebytes, 1536u);
  EXPECT_TRUE(filters[2][0].filtertext.empty());
  EXPECT_FALSE(filters[3][0].regex);
  EXPECT_FALSE(filters[3][0].regexerror.empty());
  EXPECT_TRUE(filters[4][0].backslash);
  EXPECT_EQ(filters[4][0].filtertext, u"*/win/*");
  EXPECT_TRUE(fullPath);
}

TEST_F(FilterFixture, ExcludeSwitchesTheIncludeToFullPaths) {
  TFilters_AND include, exclude;
  bool fullPath = false;
  ParseFilterPair(u"foo*", u"Windows/", include, exclude, fullPath);
  EXPECT_TRUE(fullPath);
  EXPECT_TRUE(MatchFilter(*recs["foo"], include, fullPath, true));
  EXPECT_FALSE(MatchFilter(*recs["foo"], exclude, fullPath, false));
  EXPECT_TRUE(MatchFilter(*recs["tmp"], exclude, fullPath, false));
  ASSERT_EQ(include.size(), 1u);
  EXPECT_EQ(include[0][0].filtertext, u"*foo*");

  // A preset flag stays set; an exclude without paths leaves the include alone.
  fullPath = true;
  ParseFilterPair(u"", u"tmp", include, exclude, fullPath);
  EXPECT_TRUE(fullPath);
  EXPECT_TRUE(include.empty());
  fullPath = false;
  ParseFilterPair(u"rep*", u"jpg", include, exclude, fullPath);
  EXPECT_FALSE(fullPath);
  EXPECT_EQ(include[0][0].filtertext, u"rep*");
}

TEST_F(FilterFixture, FreeFilterEmpties) {
  TFilters_AND filters;
  bool fullPath = false;
  ParseFilter(u"/abc/ def", filters, fullPath);
  ASSERT_EQ(filters.size(), 2u);
  FreeFilter(filters);
  EXPECT_TRUE(filters.empty());
  EXPECT_TRUE(MatchFilter(*recs["report"], filters, false, true));
  ParseFilter(u"\"\"", filters, fullPath);  // whatever Filters held is dropped first
  ParseFilter(u"rep", filters, fullPath);
  EXPECT_EQ(filters.size(), 1u);
}

TEST_F(FilterFixture, OneFilterSharedByThreads) {
  // Compiled expressions are read-only; every thread keeps its own match data and path.
  std::vector<PMFT_RECORD> all;
  for (auto& [key, rec] : recs) all.push_back(rec);
  TFilters_AND filters;
  bool fullPath = false;
  ParseFilter(u"/\"\\.(txt|jpg)$\"/|docs/*.mp3 !/^foo/", filters, fullPath);
  ASSERT_TRUE(fullPath);
  int expected = 0;
  for (PMFT_RECORD r : all) expected += MatchFilter(*r, filters, fullPath, true);
  EXPECT_GT(expected, 3);
  std::vector<int> counts(8, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round)
        for (PMFT_RECORD r : all) counts[t] += MatchFilter(*r, filters, fullPath, true);
    });
  }
  for (auto& th : threads) th.join();
  for (int c : counts) EXPECT_EQ(c, expected * 200);
}

TEST(FilterRegex, RunawayPatternEndsAsNoMatch) {
  auto re = TFilterRegex::Compile(u"(a+)+$b");
  ASSERT_TRUE(re);
  EXPECT_FALSE(re->Exec(std::u16string(40, u'a') + u"!"));
  EXPECT_TRUE(TFilterRegex::Compile(u"(x|y)+z")->Exec(u"xyz"));
  TFilterRegex::TCompileError error;
  EXPECT_FALSE(TFilterRegex::Compile(u"a(", &error));
  EXPECT_FALSE(error.message.empty());
  EXPECT_FALSE(TFilterRegex::Compile(u""));
}

// Terms that cannot mean what they say are named with their place in the text as typed;
// plain texts, good comparisons and good expressions are no error.
TEST(FilterParse, FirstErrorAndWhere) {
  struct Case {
    std::u16string text;
    bool error;
    TFilterError::TKind kind;
    size_t position;
  };
  const Case cases[] = {
      {u"report", false, TFilterError::BadValue, 0},
      {u">10MB <=2024-05-01 =folder *.mp3 /^a.*b$/ !\"x y\"", false, TFilterError::BadValue, 0},
      {u">10XB", true, TFilterError::BadValue, 0},
      {u"abc >", true, TFilterError::BadValue, 4},
      {u"abc a>=12Q", true, TFilterError::BadValue, 4},
      {u"x  |  =foo", true, TFilterError::BadValue, 6},  // blanks around "|" count as typed
      {u"\">10XB\"", false, TFilterError::BadValue, 0},  // quoted: a text to find
      {u"/[abc/", true, TFilterError::BadExpression, 5},
      {u"a !/(x/", true, TFilterError::BadExpression, 6},
      {u">1K /[z", true, TFilterError::BadExpression, 7},
  };
  for (const Case& c : cases) {
    const std::optional<TFilterError> e = FindFilterError(c.text);
    ASSERT_EQ(e.has_value(), c.error) << quarnel::platform::Utf16ToUtf8(c.text);
    if (!e) continue;
    EXPECT_EQ(e->Kind, c.kind) << quarnel::platform::Utf16ToUtf8(c.text);
    EXPECT_EQ(e->Position, c.position) << quarnel::platform::Utf16ToUtf8(c.text);
    EXPECT_EQ(e->Detail.empty(), c.kind == TFilterError::BadValue);
  }
}

}  // namespace
