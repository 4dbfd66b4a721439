/*
 * Builds a second reader from one folder of a finished tree and checks that it matches a reader
 * filled with that folder alone. Each test fills a source fixture, rolls it up and constructs the
 * copy from a folder record and its path; ProcessMFTRecords then brings the records over. Where
 * totals are compared, CalculateDirSizes has to run on the copy after that.
 */
#include <gtest/gtest.h>

#include "tests/engine/rollup/TreeFixture.h"

using namespace quarnel::engine;
using quarnel::engine::test::Listing;
using quarnel::engine::test::OnSmallStack;
using quarnel::engine::test::TTreeFixture;

namespace {

// The same small tree under any parent: 2 folders, 4 files, one hard-link name.
void Fill(TTreeFixture& t, PMFT_RECORD top) {
  // Order matters: docs goes in first and link last, because the tests find them as Children()[0]
  // and FFileList.back().
  PMFT_RECORD docs = t.Dir(top, u"docs");
  t.File(docs, u"a.txt", 10, 4096)->ModifiedDate = 3;
  t.File(docs, u"b.txt", 5000, 8192)->ModifiedDate = 4;
  PMFT_RECORD deep = t.Dir(docs, u"deep");
  t.File(deep, u"c.bin", 1, 4096)->DOSAttrib = 0x20;
  PMFT_RECORD link = t.File(top, u"link", 10, 4096);
  link->DoNotCountFlag = true;
  top->ModifiedDate = 2;
}

}  // namespace

TEST(SubTreeCopy, EqualsAFreshReadOfThatFolderAndSkipsFilteredRecords) {
  TTreeFixture whole;
  PMFT_RECORD root = whole.Root(u"/mnt");
  PMFT_RECORD data = whole.Dir(root, u"data");
  whole.File(root, u"outside", 77, 4096);
  Fill(whole, data);
  PMFT_RECORD hidden = whole.File(data, u"hidden.tmp", 999, 4096);
  hidden->Filtered = true;
  PMFT_RECORD removed = whole.File(data, u"removed", 999, 4096);
  removed->Deleted = true;
  whole.RollUp();

  TTreeFixture fresh;
  PMFT_RECORD freshRoot = fresh.Root(u"/mnt/data");
  Fill(fresh, freshRoot);
  fresh->CalculateDirSizes(true, false, false, false, true);

  TNTFS_FILES copy(data, u"/mnt/data/");
  copy.ProcessMFTRecords(u"", u"", false, false, true);
  ASSERT_FALSE(copy.WasError);
  copy.CalculateDirSizes(true, false, false, false, true);
  ASSERT_NE(copy.MFTRoot, nullptr);
  // In the source this folder has number 24, the fixture's first after the root; as root of the
  // copy it takes 5.
  EXPECT_EQ(copy.MFTRoot->RecNo, 5u);
  EXPECT_EQ(copy.MFTRoot->Name(), u"/mnt/data");
  // The maps are keyed by full path, so a copied hidden.tmp or removed would show up as an extra
  // entry.
  EXPECT_EQ(Listing(copy), Listing(fresh.R()));
  // Copied records keep their numbers and are found by them.
  const PMFT_RECORD docs = data->Children()[0];
  ASSERT_GE(copy.SearchDirRec(docs->RecNo), 0);
  EXPECT_EQ(copy.FDirList[copy.SearchDirRec(docs->RecNo)]->Name(), u"docs");
  // The copy owns its names: the source's buffers are not shared.
  EXPECT_NE(copy.FDirList[copy.SearchDirRec(docs->RecNo)]->Filename, docs->Filename);
}

TEST(SubTreeCopy, DriveRootsAndCancel) {
  TTreeFixture whole;
  PMFT_RECORD root = whole.Root(u"C:");
  Fill(whole, root);
  whole.RollUp();
  TNTFS_FILES copy(root, u"C:\\");
  copy.ProcessMFTRecords(u"", u"", false, false, true);
  EXPECT_EQ(copy.MFTRoot->Name(), u"C:");
  EXPECT_EQ(copy.FSeparator, u'\\');
  EXPECT_EQ(copy.FFileList.size(), whole->FFileList.size());
  EXPECT_EQ(GetRecordPath(*copy.FFileList.back()), u"C:\\link");

  TNTFS_FILES cancelled(root, u"C:\\");
  cancelled.CancelProcess();
  cancelled.ProcessMFTRecords(u"", u"", false, false, true);
  EXPECT_EQ(cancelled.FFileList.size(), 1u);
}

TEST(SubTreeCopy, TenThousandLevels) {
  TTreeFixture whole;
  PMFT_RECORD root = whole.Root(u"/");
  PMFT_RECORD p = root;
  for (int i = 0; i < 10000; ++i) p = whole.Dir(p, u"d");
  whole.File(p, u"bottom", 42, 4096);
  whole.RollUp();
  // 256 KiB over 10000 levels leaves about 26 bytes a level, too little for a call frame each.
  OnSmallStack([&] {
    TNTFS_FILES copy(root->Children()[0], u"/d");
    copy.ProcessMFTRecords(u"", u"", false, false, true);
    copy.CalculateDirSizes(true, false, false, false, true);
    // The first d becomes the copy's root, so 10000 folders and bottom make 10001 records, with
    // 9999 folders below the root.
    EXPECT_EQ(copy.FFileList.size(), 10001u);
    EXPECT_EQ(copy.MFTRoot->SubFoldersNumDirs(), 9999);
    EXPECT_EQ(copy.MFTRoot->SubFoldersTotSize, 42u);
  });
}
