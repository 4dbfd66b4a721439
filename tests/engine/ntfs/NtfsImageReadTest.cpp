// A live read of real NTFS images compared with independent readers of the same images.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "NtfsImageFixtures.h"
#include "platform/text/Utf.h"

namespace quarnel::test {
namespace {

using engine::TNTFS_FILES;
using platform::Utf16ToUtf8;


// A value-parameterised fixture without state of its own: each TEST_P below runs once per kImages
// entry, so the same checks cover clusters of 4096, 65536 and 262144 bytes. Each test opens its
// image afresh.
class NtfsImageRead : public ::testing::TestWithParam<TImageCase> {};

TEST_P(NtfsImageRead, MatchesNtfs3gView) {
  READ_IMAGE_OR_SKIP(reader, GetParam().Name);
  std::string error;
  const std::vector<TImageEntry> oracle = Ntfs3gOracle(imagePath, &error);
  // An empty list stands for a failed oracle. Stopping here shows its error text instead of one
  // "missing" line for each record the reader found.
  ASSERT_FALSE(oracle.empty()) << error;
  const std::vector<TImageEntry> engine = EngineEntries(*reader);
  // Allocations are compared too, since the mounted view can derive them from st_blocks.
  const auto diffs = CompareWithOracle(engine, oracle, true);
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << JoinDifferences(diffs);
}

TEST_P(NtfsImageRead, MatchesFsntfsinfoBodyfile) {
  READ_IMAGE_OR_SKIP(reader, GetParam().Name);
  std::string error;
  const std::vector<TImageEntry> oracle = BodyfileOracle(imagePath, &error);
  // True when the tool descended into at least one ordinary folder, as a path like
  // "docs/readme.txt" (depth 2) shows. System paths are left out because "$Extend/..." is also two
  // names deep and would prove nothing.
  const bool belowRoot = std::any_of(oracle.begin(), oracle.end(), [](const TImageEntry& o) {
    return PathDepth(o.Path) >= 2 && !IsSystemPath(o.Path);
  });
  // This comes before the check for an empty list, so on c64k and c256k even an empty listing
  // skips the test. With 4096-byte clusters nothing is excused: a listing that stops at the root
  // goes on to the comparison and fails there.
  if (GetParam().ClusterSize > 4096 && !belowRoot)
    GTEST_SKIP() << "fsntfsinfo lists nothing below the root of a volume with " << GetParam().ClusterSize
                 << "-byte clusters";
  ASSERT_FALSE(oracle.empty()) << error;
  // No allocations here: the bodyfile gives record numbers, sizes and times only.
  const auto diffs = CompareWithOracle(EngineEntries(*reader), oracle, false);
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << JoinDifferences(diffs);
}

// The two oracles must agree with each other where both know a value, or the comparisons
// above prove nothing. Runs without the reader.
TEST_P(NtfsImageRead, OraclesAgree) {
  // The first steps of READ_IMAGE_OR_SKIP are written out because the macro would also open the
  // image with the reader, and a reader failure must not decide this test.
  const TFixtureImages& images = FixtureImages();
  if (!images.Available) GTEST_SKIP() << images.SkipReason;
  const std::string imagePath = images.Path(GetParam().Name);
  std::string error;
  const auto body = BodyfileOracle(imagePath, &error);
  const bool belowRoot = std::any_of(body.begin(), body.end(), [](const TImageEntry& o) {
    return PathDepth(o.Path) >= 2 && !IsSystemPath(o.Path);
  });
  if (GetParam().ClusterSize > 4096 && !belowRoot)
    GTEST_SKIP() << "fsntfsinfo lists nothing below the root of a volume with " << GetParam().ClusterSize
                 << "-byte clusters";
  ASSERT_FALSE(body.empty()) << error;
  auto mounted = Ntfs3gOracle(imagePath, &error);
  ASSERT_FALSE(mounted.empty()) << error;
  // The mounted list takes the reader's place in the comparison below, and CompareWithOracle
  // leaves out deep paths on the oracle's side only. Names deeper than kMaxDepth therefore have to
  // go first, or the 300 nested folders of "main" could show up as differences.
  std::erase_if(mounted, [](const TImageEntry& e) { return PathDepth(e.Path) > kMaxDepth; });
  const auto diffs = CompareWithOracle(mounted, body, false);
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << JoinDifferences(diffs);
}

// The table and the root are where every read starts; the $MFT's name and size come from its
// own record (on ntfs-3g volumes the name may sit in an extension record).
TEST_P(NtfsImageRead, RootAndMftRecord) {
  READ_IMAGE_OR_SKIP(reader, GetParam().Name);
  std::string error;
  const std::string mft = MftBytesOracle(imagePath, &error);
  ASSERT_FALSE(mft.empty()) << error;

  ASSERT_NE(reader->MFTRoot, nullptr);
  // NTFS reserves record 5 for the root folder.
  EXPECT_EQ(reader->MFTRoot->RecNo, 5u);
  EXPECT_TRUE(reader->MFTRoot->IsFolder());
  // The reader names the root after the source it opened, not by the "." stored on disk.
  EXPECT_EQ(Utf16ToUtf8(reader->MFTRoot->Name()), imagePath);
  // The images use records of 1024 bytes, so a table of 262,144 bytes must give 256 records.
  EXPECT_EQ(reader->NumMFTRecords, int64_t(mft.size() / 1024));

  const engine::TMFT_RECORD* mftRec = nullptr;
  const engine::TMFT_RECORD* upcase = nullptr;
  // The list can hold null entries, and a record with several names appears once per name.
  // Skipping those with DoNotCountFlag leaves the entry that carries the counted allocation.
  for (const engine::TMFT_RECORD* r : reader->FFileList) {
    if (r && r->RecNo == 0 && !r->DoNotCountFlag) mftRec = r;
    if (r && r->RecNo == 10 && !r->DoNotCountFlag) upcase = r;
  }
  ASSERT_NE(mftRec, nullptr);
  EXPECT_EQ(Utf16ToUtf8(mftRec->Name()), "$MFT");
  EXPECT_EQ(mftRec->ParentMFTRec, reader->MFTRoot);
  EXPECT_EQ(mftRec->FileSize, mft.size());
  // The table may own spare clusters past its data, so only a lower bound and whole clusters are
  // required.
  EXPECT_GE(mftRec->AllocSize, mft.size());
  EXPECT_EQ(mftRec->AllocSize % GetParam().ClusterSize, 0u);

  // $UpCase: 131,072 bytes in whole clusters (one 256 KiB cluster is twice its size).
  ASSERT_NE(upcase, nullptr);
  EXPECT_EQ(Utf16ToUtf8(upcase->Name()), "$UpCase");
  EXPECT_EQ(upcase->FileSize, 131072u);
  const uint64_t c = GetParam().ClusterSize;
  // Rounds up to whole clusters: with c = 65536 the quotient is 2 and the result 131,072; with c =
  // 262144 it is (131072 + 262143) / 262144 = 1, giving 262,144.
  EXPECT_EQ(upcase->AllocSize, (131072 + c - 1) / c * c);
}

// The image name becomes the test's suffix, as in Images/NtfsImageRead.OraclesAgree/c64k. It must
// stay unique and free of characters gtest refuses in test names.
INSTANTIATE_TEST_SUITE_P(Images, NtfsImageRead, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return std::string(info.param.Name); });

// Gathers all names of one record, since EngineEntries gives an entry per hard link. The entries
// are copies, in the order of the input.
std::vector<TImageEntry> EntriesOfRecord(const std::vector<TImageEntry>& all, uint64_t recNo) {
  std::vector<TImageEntry> out;
  for (const TImageEntry& e : all)
    if (e.RecNo == recNo) out.push_back(e);
  return out;
}

// Compares code unit by code unit, so case matters. The result points into the given vector and is
// good only while that vector lives unchanged; null when no entry has the path.
const TImageEntry* FindPath(const std::vector<TImageEntry>& all, const std::u16string& path) {
  for (const TImageEntry& e : all)
    if (e.Path == path) return &e;
  return nullptr;
}

// A file with 41 names (extension records, attribute list out of the record) and one with two.
TEST(NtfsImageMain, HardLinksGiveOneRecordPerNameAndOneCountedAllocation) {
  READ_IMAGE_OR_SKIP(reader, "main");
  const auto all = EngineEntries(*reader);
  const TImageEntry* shared = FindPath(all, u"links/shared.dat");
  ASSERT_NE(shared, nullptr);

  struct TCase {
    const char16_t* Path;
    size_t Names;
    uint64_t Size;
    int64_t Alloc;
  };
  // Allocations are sizes rounded up to 4096-byte clusters: 10,000 bytes take 3 clusters (12,288)
  // and 100,000 bytes take 25 (102,400).
  const TCase cases[] = {{u"links/shared.dat", 41, 10000, 12288}, {u"docs/report.pdf", 2, 100000, 102400}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Path));
    const TImageEntry* first = FindPath(all, c.Path);
    ASSERT_NE(first, nullptr);
    const auto names = EntriesOfRecord(all, first->RecNo);
    EXPECT_EQ(names.size(), c.Names);
    // A set drops repeats, so 41 entries of which two share a path would leave 40 here and fail,
    // even though the entry count is right.
    std::set<std::u16string> paths;
    int counted = 0;
    for (const TImageEntry& n : names) {
      paths.insert(n.Path);
      EXPECT_EQ(n.Size, c.Size) << Show(n.Path);
      EXPECT_EQ(n.Alloc, c.Alloc) << Show(n.Path);
      EXPECT_EQ(n.ModifiedMs, first->ModifiedMs) << Show(n.Path);
      // Every name reports the full allocation, so this flag alone keeps a total from adding
      // 12,288 bytes 41 times.
      if (!n.DoNotCount) ++counted;
    }
    EXPECT_EQ(paths.size(), c.Names) << "names repeat";
    EXPECT_EQ(counted, 1) << "the allocation must count once";
  }
  for (int i = 1; i <= 40; ++i) {
    char name[64];
    // Numbers 1 to 20 lie in links/a and 21 to 40 in links/b, for example
    // links/b/hard-link-name-number-21.dat. With links/shared.dat they make up the 41 names.
    std::snprintf(name, sizeof name, "links/%c/hard-link-name-number-%02d.dat", i <= 20 ? 'a' : 'b', i);
    EXPECT_NE(FindPath(all, platform::Utf8ToUtf16(name)), nullptr) << name;
  }
}

// 300 nested folders: what lies deeper than 256 levels is dropped, the rest hangs under the root.
TEST(NtfsImageMain, DeepChainIsCutBelow256Levels) {
  READ_IMAGE_OR_SKIP(reader, "main");
  const auto all = EngineEntries(*reader);
  int deepest = 0;
  for (const TImageEntry& e : all) {
    EXPECT_FALSE(e.Path.starts_with(u"?orphan/")) << Show(e.Path);
    deepest = std::max(deepest, PathDepth(e.Path));
  }
  // Equality catches both mistakes: a cut one level early gives 255, one level late gives 257.
  EXPECT_EQ(deepest, kMaxDepth);
  std::u16string chain = u"deep";
  // "deep" is the first level and the loop adds 255 more, so the path has exactly 256 names.
  for (int i = 2; i <= kMaxDepth; ++i) chain += u"/d";
  const TImageEntry* last = FindPath(all, chain);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->IsFolder);
}

TEST(NtfsImageMain, NamesKeepEveryCodeUnit) {
  READ_IMAGE_OR_SKIP(reader, "main");
  const auto all = EngineEntries(*reader);
  const std::u16string present[] = {
      u"names/caf\u00e9.txt",
      u"names/\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt",
      u"names/emoji-\U0001F600.txt",
      u"names/\u00dcn\u00efc\u00f6d\u00e9 \u0178\u00ff.txt",
      u"names/\u00c3\u00a9\u00c3\u00a8 mojibake.txt",
      u"names/name with spaces and #%&;'.txt",
      u"docs/Long File Name Example.txt",
      u"docs/Case.txt",
      u"docs/case.txt",
  };
  for (const std::u16string& p : present) EXPECT_NE(FindPath(all, p), nullptr) << Show(p);

  // Lone surrogates on disk stay lone surrogates, and become the bytes 0xFF 0x80 on Linux.
  std::u16string bad = u"names/raw/badname-";
  bad += {char16_t(0xDCFF), char16_t(0xDC80), char16_t(0xDCFF), char16_t(0xDC80)};
  bad += u".txt";
  const TImageEntry* e = FindPath(all, bad);
  ASSERT_NE(e, nullptr);
  // Each unit gives back its low byte: 0xDCFF becomes 0xFF and 0xDC80 becomes 0x80.
  EXPECT_EQ(Utf16ToUtf8(e->Path), "names/raw/badname-\xff\x80\xff\x80.txt");
  EXPECT_EQ(e->Size, 17u);

  // The short DOS name is no record of its own.
  for (const TImageEntry& x : all) EXPECT_EQ(x.Path.find(u"LONGFI~1"), std::u16string::npos) << Show(x.Path);
  // Names that differ only in case must be two files, not two links to one record.
  EXPECT_NE(FindPath(all, u"docs/Case.txt")->RecNo, FindPath(all, u"docs/case.txt")->RecNo);
}

// Milliseconds since 1970 of a UTC date, negative before it. The arguments are not checked. For
// 1970-01-01 the steps give y = 1969, era = 4, yoe = 369, doy = 306 and doe = 135080, so days =
// 584388 + 135080 - 719468 = 0.
int64_t UtcMs(int y, int mo, int d, int h, int mi, int s, int ms) {
  // Days from civil (proleptic Gregorian), 1970-01-01 = 0.
  y -= mo <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Years are counted from March, which puts the leap day last, so month lengths follow one
  // formula: March 1 is day 0 and January 1 is day 306.
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t(era) * 146097 + doe - 719468;
  return ((days * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms;
}

TEST(NtfsImageMain, PinnedDatesToTheMillisecond) {
  READ_IMAGE_OR_SKIP(reader, "main");
  const auto all = EngineEntries(*reader);
  struct TCase {
    const char16_t* Path;
    int64_t Created, Modified, Accessed;
  };
  // The dates sit on edges: before 1970 (negative values), exactly 0, one millisecond either side
  // of the year 2000, and 2038-01-19 03:14:08, one second past what a signed 32-bit count of
  // seconds can hold.
  const TCase cases[] = {
      {u"dates/pinned.txt", UtcMs(2001, 2, 3, 4, 5, 6, 789), UtcMs(2010, 11, 12, 13, 14, 15, 678),
       UtcMs(2020, 1, 2, 3, 4, 5, 432)},
      {u"dates/old.txt", UtcMs(1950, 6, 15, 12, 0, 0, 123), UtcMs(1960, 7, 16, 13, 30, 30, 500),
       UtcMs(1970, 1, 1, 0, 0, 0, 0)},
      {u"dates/folder", UtcMs(1999, 12, 31, 23, 59, 59, 999), UtcMs(2000, 1, 1, 0, 0, 0, 1),
       UtcMs(2038, 1, 19, 3, 14, 8, 0)},
  };
  for (const TCase& c : cases) {
    const TImageEntry* e = FindPath(all, c.Path);
    ASSERT_NE(e, nullptr) << Show(c.Path);
    EXPECT_EQ(e->CreatedMs, c.Created) << Show(c.Path);
    EXPECT_EQ(e->ModifiedMs, c.Modified) << Show(c.Path);
    EXPECT_EQ(e->AccessedMs, c.Accessed) << Show(c.Path);
  }
}

// Compressed and sparse files count only the clusters they hold; streams add theirs.
TEST(NtfsImageMain, AllocationsOfSparseCompressedAndStreams) {
  READ_IMAGE_OR_SKIP(reader, "main");
  const auto all = EngineEntries(*reader);
  struct TCase {
    const char16_t* Path;
    uint64_t Size;
    int64_t Alloc;
  };
  // Size is the unnamed data alone while Alloc covers all streams, so onlyads.txt has size 0 and
  // yet 3 clusters. For withads.bin, 20,000 bytes take 5 clusters (20,480) and the stream adds 13
  // (53,248).
  const TCase cases[] = {
      {u"docs/readme.txt", 300, 0},                    // resident
      {u"sparse/allholes.bin", 3 * 1048576, 0},        // nothing written
      {u"streams/withads.bin", 20000, 20480 + 53248},  // unnamed data + the non-resident stream
      {u"streams/onlyads.txt", 0, 12288},
  };
  for (const TCase& c : cases) {
    const TImageEntry* e = FindPath(all, c.Path);
    ASSERT_NE(e, nullptr) << Show(c.Path);
    EXPECT_EQ(e->Size, c.Size) << Show(c.Path);
    EXPECT_EQ(e->Alloc, c.Alloc) << Show(c.Path);
  }
  const TImageEntry* holes = FindPath(all, u"sparse/holes.bin");
  ASSERT_NE(holes, nullptr);
  EXPECT_EQ(holes->Size, 20u * 1048576);
  EXPECT_GT(holes->Alloc, 0);
  // Bounds instead of an exact figure: above 0 shows that written clusters are counted, and at
  // most 16,384 bytes of a 20 MiB file shows that the holes are not.
  EXPECT_LE(holes->Alloc, 4 * 4096);
  const TImageEntry* text = FindPath(all, u"compressed/text.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Size, 200000u);
  EXPECT_GT(text->Alloc, 0);
  EXPECT_LT(text->Alloc, 200000 / 4);
}

// The $MFT of this image lies in hundreds of pieces described by three records; every record
// the table holds must be read, including those in its last pieces.
TEST(NtfsImageFrag, FragmentedMftReadsWhole) {
  READ_IMAGE_OR_SKIP(reader, "frag");
  std::string out;
  ASSERT_EQ(RunProgram({"ntfsinfo", "-i", "0", imagePath}, &out), 0);
  size_t pieces = 0;
  // Counts the $DATA attributes that ntfsinfo prints for record 0. Stepping p past the start of
  // each match keeps find from returning the same one again. At least two are needed, or the test
  // would pass without the reader ever joining pieces.
  for (size_t p = 0; (p = out.find("Dumping attribute $DATA", p)) != std::string::npos; ++p) ++pieces;
  ASSERT_GE(pieces, 2u) << "the fixture's $MFT is not fragmented enough:\n" << out;

  std::string error;
  const auto oracle = Ntfs3gOracle(imagePath, &error);
  ASSERT_FALSE(oracle.empty()) << error;
  // The highest number lies nearest the table's end, so it is among the first to be lost when the
  // last pieces are not followed.
  uint64_t highest = 0;
  for (const TImageEntry& o : oracle) highest = std::max(highest, o.RecNo);
  const auto all = EngineEntries(*reader);
  std::set<uint64_t> numbers;
  for (const TImageEntry& e : all) numbers.insert(e.RecNo);
  for (const TImageEntry& o : oracle)
    EXPECT_TRUE(numbers.count(o.RecNo)) << "record " << o.RecNo << " missing";
  EXPECT_TRUE(numbers.count(highest));

  // The $MFT record's runs (which the dump writer may follow instead of the extents) must
  // cover the whole table, pieces from every extension record included.
  engine::TSourceDescriptor d;
  d.Kind = engine::TSourceKind::Volume;
  d.Path = imagePath;
  // A second reader that is only constructed, so its $MFT record is looked at as it stands before
  // any read of the volume.
  TNTFS_FILES opened(d);
  uint64_t clusters = 0;
  for (const engine::TDATA_RUN& run : opened.GetMFTRecord()->DataRuns) clusters += run.RunLength;
  // RunLength counts clusters, and "frag" has clusters of 4096 bytes. The sum may exceed the size,
  // as the last cluster need not be full.
  EXPECT_GE(clusters * 4096, opened.GetMFTRecord()->Rec.FileSize)
      << "the $MFT's runs stop short of its size: a $DATA piece is missing";
}

}  // namespace
}  // namespace quarnel::test
