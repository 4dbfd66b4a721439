#include <gtest/gtest.h>

#include <set>

#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"

using namespace quarnel::engine;

namespace {

// A walk reader with no read: a place to hang hand-made records.
std::unique_ptr<TNTFS_FILES> EmptyReader() { return TNTFS_FILES::CreateSlow(u"/nonexistent-quarnel-root"); }

PMFT_RECORD Add(TNTFS_FILES& r, uint64_t recNo, std::u16string_view name, PMFT_RECORD parent, bool folder) {
  PMFT_RECORD rec = r.NewRecord();
  rec->RecNo = recNo;
  r.Store().SetName(*rec, name);
  rec->ParentMFTRec = parent;
  rec->ParentRec = parent ? parent->RecNo : 0;
  rec->FileRecFlags = folder ? 3 : 1;
  r.AddFileRec(rec);
  if (folder) r.AddDirRec(rec);
  return rec;
}

}  // namespace

TEST(RecordLists, FirstRecordOwnsItsNumber) {
  auto r = EmptyReader();
  PMFT_RECORD a = Add(*r, 30, u"a", nullptr, false);
  PMFT_RECORD b = r->NewRecord();
  b->RecNo = 30;
  EXPECT_FALSE(r->AddFileRec(b));
  EXPECT_EQ(r->FFileList[r->SearchFileRec(30)], a);
  PMFT_RECORD ext = r->NewRecord();
  ext->RecNo = 31;
  ext->FromExtension = true;  // its base, 30, is listed already
  EXPECT_FALSE(r->AddFileRec(ext));
  EXPECT_EQ(r->SearchFileRec(31), -1);
  EXPECT_EQ(r->FFileList.size(), 3u);
}

TEST(RecordLists, SearchOutsideTheIndexIsMinusOne) {
  auto r = EmptyReader();
  EXPECT_EQ(r->SearchDirRec(5), -1);
  Add(*r, 5, u"/", nullptr, true);
  EXPECT_EQ(r->SearchDirRec(5), 0);
  EXPECT_EQ(r->SearchDirRec(6), -1);
  EXPECT_EQ(r->SearchDirRec(1u << 30), -1);
}

TEST(RecordLists, ValidRecordNumbers) {
  EXPECT_TRUE(TNTFS_FILES::ValidMFTRecNo(5));
  EXPECT_TRUE(TNTFS_FILES::ValidMFTRecNo(24));
  EXPECT_FALSE(TNTFS_FILES::ValidMFTRecNo(0));
  EXPECT_FALSE(TNTFS_FILES::ValidMFTRecNo(23));
}

TEST(RecordPath, RootsAndSeparators) {
  auto r = EmptyReader();
  struct Case {
    std::u16string root, child, grandchild;
    std::u16string rootPath, childPath, grandPath;
  } cases[] = {
      {u"D:", u"x", u"y", u"D:\\", u"D:\\x", u"D:\\x\\y"},
      {u"C:\\Data", u"sub", u"a.txt", u"C:\\Data", u"C:\\Data\\sub", u"C:\\Data\\sub\\a.txt"},
      {u"\\\\server\\share", u"a", u"b", u"\\\\server\\share", u"\\\\server\\share\\a",
       u"\\\\server\\share\\a\\b"},
      {u"/", u"x", u"y", u"/", u"/x", u"/x/y"},
      {u"/mnt/data", u"x", u"y", u"/mnt/data", u"/mnt/data/x", u"/mnt/data/x/y"},
      {u"Data", u"x", u"y", u"Data", u"Data/x", u"Data/x/y"},
  };
  uint64_t n = 100;
  for (const auto& c : cases) {
    PMFT_RECORD root = Add(*r, n++, c.root, nullptr, true);
    PMFT_RECORD child = Add(*r, n++, c.child, root, true);
    PMFT_RECORD grand = Add(*r, n++, c.grandchild, child, false);
    EXPECT_EQ(GetRecordPath(*root), c.rootPath);
    EXPECT_EQ(GetRecordPath(*child), c.childPath);
    EXPECT_EQ(GetRecordPath(*grand), c.grandPath);
    const std::u16string sep(1, PathSeparatorOf(*grand));
    EXPECT_EQ(BuildRecordPath(*grand, true, false), c.childPath + sep);
    EXPECT_EQ(BuildRecordPath(*child, false, true), c.childPath + sep);
    EXPECT_EQ(BuildRecordPath(*grand, false, true), c.grandPath);  // files get no separator
  }
}

TEST(RecordPath, DeepChainsAndCycles) {
  auto r = EmptyReader();
  PMFT_RECORD p = Add(*r, 5, u"/", nullptr, true);
  for (int i = 0; i < 200; ++i) p = Add(*r, 100 + i, u"d", p, true);
  EXPECT_EQ(GetRecordPath(*p).size(), 1 + 200 * 2 - 1);
  // A corrupt cycle must not hang the path builder.
  PMFT_RECORD a = Add(*r, 1000, u"a", nullptr, true);
  PMFT_RECORD b = Add(*r, 1001, u"b", a, true);
  a->ParentMFTRec = b;
  EXPECT_FALSE(GetRecordPath(*b).empty());
}

TEST(Upcase, CompareRules) {
  EXPECT_EQ(UpcaseCompare(u"abc", u"ABC"), 0);
  EXPECT_LT(UpcaseCompare(u"a", u"ab"), 0);
  EXPECT_GT(UpcaseCompare(u"ab", u"a"), 0);
  EXPECT_EQ(UpcaseCompare(nullptr, nullptr), 0);
  EXPECT_EQ(UpcaseCompare(nullptr, u"a"), -1);
  EXPECT_EQ(UpcaseCompare(u"a", nullptr), 1);
  EXPECT_EQ(UpcaseCompare(u"é", u"E"), 0);
  EXPECT_EQ(UpcaseCompare(std::u16string_view(u"Straße"), std::u16string_view(u"STRASSE")) == 0, false);
  const char16_t* pairs[][2] = {{u"a", u"ab"}, {u"abc", u"ABD"}, {u"zz", u"Z"}, {u"", u"x"}};
  for (auto& p : pairs) {
    EXPECT_EQ(UpcaseCompare(p[0], p[1]), UpcaseCompare(std::u16string_view(p[0]), std::u16string_view(p[1])));
  }
}

TEST(Records, CopyGetsItsOwnChildList) {
  auto r = EmptyReader();
  PMFT_RECORD dir = Add(*r, 5, u"/", nullptr, true);
  PMFT_RECORD kids[2] = {Add(*r, 24, u"a", dir, false), Add(*r, 25, u"b", dir, false)};
  TFOLDER_TOTALS& f = r->Store().EnsureFolder(*dir);
  f.ChildData = kids;
  f.ChildCount = 2;
  TRecordStore other;
  PMFT_RECORD copy = other.NewRecord();
  CopyMFTRecord(*dir, *copy, other);
  ASSERT_EQ(copy->Children().size(), 2u);
  EXPECT_NE(copy->Children().data(), dir->Children().data());
  EXPECT_EQ(copy->Children()[1], kids[1]);
  kids[1] = nullptr;  // the source's list changes, the copy's does not
  EXPECT_NE(copy->Children()[1], nullptr);
  EXPECT_EQ(copy->Name(), u"/");
  PMFT_RECORD fileCopy = other.NewRecord();
  CopyMFTRecord(*Add(*r, 26, u"c", dir, false), *fileCopy, other);
  EXPECT_TRUE(fileCopy->Children().empty());
}

TEST(Records, DuplicateGroupFreedOnLastRelease) {
  TRecordStore s;
  PMFT_RECORD m[3] = {s.NewRecord(), s.NewRecord(), s.NewRecord()};
  auto* group = new TDUPFILES{2, {m[0], m[1], m[2]}};
  for (auto* rec : m) rec->DupFiles = group;
  ReleaseDupFiles(*m[0]);
  EXPECT_EQ(group->dupcount, 1);
  ReleaseDupFiles(*m[1]);
  EXPECT_EQ(group->dupcount, 0);
  ReleaseDupFiles(*m[2]);  // frees; the sanitizer build catches a double free or a leak
  ReleaseDupFiles(*m[2]);
  for (auto* rec : m) EXPECT_EQ(rec->DupFiles, nullptr);
}

// A reader being emptied lets go of the groups its records belong to, also when a group
// spans two readers; groups that no longer exist are not looked for.
TEST(Records, EmptiedReaderLetsGoOfItsDuplicateGroups) {
  const size_t before = TLiveDupGroup::Count();
  auto a = EmptyReader(), b = EmptyReader();
  PMFT_RECORD rootA = Add(*a, 5, u"/a", nullptr, true), rootB = Add(*b, 5, u"/b", nullptr, true);
  PMFT_RECORD x = Add(*a, 24, u"x", rootA, false), y = Add(*b, 24, u"y", rootB, false),
              z = Add(*b, 25, u"z", rootB, false);
  auto* group = new TDUPFILES{2, {x, y, z}};
  x->DupFiles = y->DupFiles = z->DupFiles = group;
  EXPECT_EQ(TLiveDupGroup::Count(), before + 1);
  a->InitializeDirList();
  EXPECT_EQ(group->dupcount, 1);
  b.reset();  // the last members go: the sanitizer build catches a leak or a double free
  EXPECT_EQ(TLiveDupGroup::Count(), before);
  // Copies and moves of a group count as groups of their own.
  {
    std::vector<TDUPFILES> groups(3);
    groups.push_back(TDUPFILES{1, {}});
    EXPECT_EQ(TLiveDupGroup::Count(), before + 4);
  }
  EXPECT_EQ(TLiveDupGroup::Count(), before);
}

// Records and names come from chunks that grow (a reserved one among them): each record is
// handed out zero-filled and keeps its address and contents while later chunks are added.
TEST(Records, StoreHandsOutZeroedStableRecordsAcrossChunks) {
  TRecordStore s;
  std::vector<PMFT_RECORD> recs;
  for (uint64_t i = 0; i < 60000; ++i) {
    if (i == 5000) s.ReserveRecords(20000);
    PMFT_RECORD r = s.NewRecord();
    ASSERT_TRUE(r->RecNo == 0 && r->ParentMFTRec == nullptr && r->Filename == nullptr &&
                r->ModifiedDate == 0 && !r->IndexMe && r->FilenameLen == 0)
        << i;
    r->RecNo = i;
    r->SubFoldersTotSizeAlloc = ~i;
    if (i % 3 == 0) s.SetName(*r, u"n" + std::u16string(size_t(i % 40), u'x'));
    recs.push_back(r);
  }
  EXPECT_EQ(std::set<PMFT_RECORD>(recs.begin(), recs.end()).size(), recs.size());
  for (uint64_t i = 0; i < recs.size(); ++i) {
    ASSERT_EQ(recs[i]->RecNo, i);
    ASSERT_EQ(recs[i]->SubFoldersTotSizeAlloc, ~i);
    ASSERT_EQ(recs[i]->Name(), i % 3 == 0 ? u"n" + std::u16string(size_t(i % 40), u'x') : u"") << i;
  }
  EXPECT_EQ(s.RecordCount(), recs.size());
}

TEST(Records, CompactLayout) {
  // Millions of records must fit: keep an eye on the stored size.
  EXPECT_LE(sizeof(TMFT_RECORD), 136u);
}
