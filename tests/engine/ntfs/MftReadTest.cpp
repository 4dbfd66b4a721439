// Whole reads of in-memory images: the volume branch of the constructor, the batch
// pipeline, assembly, orphan removal, short reads, cancel, and the dump file round trip.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "MemoryReader.h"
#include "RecordBuilder.h"
#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "platform/text/Utf.h"
#include "platform/volume/TMemoryVolume.h"

using namespace quarnel::engine;
using namespace quarnel::test;
using quarnel::platform::TMemoryVolume;

namespace {

constexpr uint64_t kRef = uint64_t(1) << 48;  // sequence number 1 in a file reference

// path -> (size, allocated, record number, DoNotCountFlag) of every record left.
struct TEntry {
  uint64_t size, alloc, recNo;
  bool noCount;
  // Memberwise equality lets the tests compare single entries and whole listings with EXPECT_EQ.
  bool operator==(const TEntry&) const = default;
};
// The key is the full path, so each name of a hard-linked file gets its own entry, while two
// records with the same path would leave only the later one.
std::map<std::string, TEntry> Listing(TNTFS_FILES& r) {
  std::map<std::string, TEntry> out;
  for (PMFT_RECORD p : r.FFileList) {
    // The list can hold empty slots, which every walk over it in these tests has to skip.
    if (!p) continue;
    out[quarnel::platform::Utf16ToUtf8(GetRecordPath(*p))] = {p->FileSize, p->AllocSize, p->RecNo,
                                                              p->DoNotCountFlag};
  }
  return out;
}

// Opens and processes in one step. Failures while opening still throw; those met during processing
// are left in WasError and ErrorMEssage for the caller to check.
std::unique_ptr<TNTFS_FILES> Read(std::vector<uint8_t> bytes, TSourceKind kind = TSourceKind::Volume,
                                  bool byNumber = false) {
  auto r = OpenInMemory(std::move(bytes), kind, byNumber);
  r->ProcessMFTRecords(u"", u"", false, false, false);
  return r;
}

// The data is resident, so such a file is listed with an allocated size of 0. More attributes can
// be chained to the returned builder before Build.
TRecordBuilder File(const TImageBuilder& img, uint64_t parent, const std::u16string& name, size_t size = 10) {
  return TRecordBuilder(img.R)
      .StandardInfo(Ticks(45000), Ticks(45001), Ticks(45002), 0x20)
      .FileName(parent, name)
      .ResidentData(size);
}
TRecordBuilder Dir(const TImageBuilder& img, uint64_t parent, const std::u16string& name) {
  return TRecordBuilder(img.R)
      .Folder()
      .StandardInfo(Ticks(45000), Ticks(45001), Ticks(45002), 0x10)
      .FileName(parent, name);
}

// A small volume: the system records, a folder "docs" (record 30, read after its file),
// a file in it with a second name in the root, a large non-resident file.
TImageBuilder SmallImage() {
  TImageBuilder img;
  // These four name record 5 as their parent before that record is read, so the root starts as a
  // placeholder.
  for (uint64_t n : {1, 2, 3, 4})
    img.Record(n, File(img, 5, u"$Sys" + std::u16string(1, char16_t('0' + n))).Build(n));
  img.Record(24, File(img, 30, u"a.txt", 5).FileName(5, u"link-to-a.txt").Build(24));
  img.Record(30, Dir(img, 5, u"docs").Build(30));
  // 20000 bytes need five clusters of 4096, which is the run's length and gives an allocated size
  // of 20480.
  img.Record(31, TRecordBuilder(img.R)
                     .StandardInfo(1, 1, 1, 0)
                     .FileName(30, u"big.bin")
                     .NonResidentData(20000, {{5, 150}})
                     .Build(31));
  return img;
}

}  // namespace

TEST(VolumeOpen, ReadsGeometryFreeSpaceAndTheVolumesUpcaseTable) {
  TImageBuilder img = SmallImage();
  img.Upcase[0x3B1] = 0x2603;  // a volume whose table differs from the built one
  // Opening a volume replaces this global table, so the test keeps a copy and puts it back at the
  // end; otherwise later tests would fold case with the changed entry.
  const auto saved = UpcaseTable;
  auto r = OpenInMemory(img.Build());
  EXPECT_EQ(r->FVolData.BytesPerCluster, 4096u);
  EXPECT_EQ(r->FVolData.BytesPerFileRecordSegment, 1024u);
  EXPECT_EQ(r->FVolData.TotalClusters, 2047);  // the boot sector counts one sector less
  EXPECT_EQ(r->FVolData.FreeClusters, 2047 - 200);
  // The table holds 64 records of 1024 bytes, which fill 16 clusters from cluster 16 on.
  EXPECT_EQ(r->FVolData.MftValidDataLength, 64 * 1024);
  EXPECT_EQ(r->FVolData.MftStartLcn, 16);
  EXPECT_EQ(uint64_t(r->FVolData.VolumeSerialNumber), 0x1234ABCD5678EF90ull);
  EXPECT_TRUE(r->FMFTExtentsAvailable);
  EXPECT_EQ(Upcase(0x3B1), 0x2603);
  EXPECT_EQ(UpcaseCompare(u"ABC", u"abc"), 0);  // still folded after the swap
  UpcaseTable = saved;
}

TEST(VolumeOpen, FailuresRaiseAndKeepTheUpcaseTable) {
  const auto saved = UpcaseTable;
  TImageBuilder img = SmallImage();
  auto bytes = img.Build();
  auto noBoot = bytes;
  // Byte 3 begins the "NTFS" signature of the boot sector, so the image no longer passes for an
  // NTFS volume.
  noBoot[3] = 'X';
  EXPECT_THROW(OpenInMemory(noBoot), EEngineError);
  auto noMft = bytes;
  // Cluster 16 is the start of the table, so this wipes record 0, without which the rest of the
  // table cannot be located.
  std::memset(&noMft[16 * 4096], 0, 1024);
  EXPECT_THROW(OpenInMemory(noMft), EEngineError);
  auto noUpcase = bytes;
  // Record 10 is $UpCase. Each of these three images breaks one thing only, because each starts
  // from an intact copy.
  std::memset(&noUpcase[16 * 4096 + 10 * 1024], 0, 1024);
  EXPECT_THROW(OpenInMemory(noUpcase), EEngineError);
  // An $UpCase that is cut short is not swapped in; the volume still opens.
  TImageBuilder shortUp = SmallImage();
  shortUp.Upcase[0x3B1] = 0x2603;
  // The attribute claims 131072 bytes, but its 8 clusters hold only 32768.
  shortUp.Record(10, TRecordBuilder().FileName(5, u"$UpCase").NonResidentData(131072, {{8, 100}}).Build(10));
  auto r = OpenInMemory(shortUp.Build());
  EXPECT_EQ(UpcaseTable, saved);
  TSourceDescriptor d;
  d.Kind = TSourceKind::Volume;
  d.Path = "/nonexistent/quarnel.img";
  // The constructor without a volume argument has to open the path itself, so a missing image
  // raises the same exception type as a damaged one.
  EXPECT_THROW(TNTFS_FILES{d}, EEngineError);
}

TEST(MftRead, BuildsTheTreeWithPlaceholdersAndHardLinks) {
  auto r = Read(SmallImage().Build());
  ASSERT_FALSE(r->WasError) << quarnel::platform::Utf16ToUtf8(r->ErrorMEssage);
  ASSERT_TRUE(r->MFTRoot);
  EXPECT_EQ(r->MFTRoot->RecNo, 5u);
  EXPECT_EQ(r->MFTRoot->Name(), u"/images/vol.img");
  const auto l = Listing(*r);
  // The file's five bytes sit in its record, hence the allocated size of 0. Both names carry the
  // same sizes and record number, and only the second has DoNotCountFlag set, so totals can count
  // the file once.
  EXPECT_EQ(l.at("/images/vol.img/docs/a.txt"), (TEntry{5, 0, 24, false}));
  EXPECT_EQ(l.at("/images/vol.img/link-to-a.txt"), (TEntry{5, 0, 24, true}));
  EXPECT_EQ(l.at("/images/vol.img/docs/big.bin"), (TEntry{20000, 5 * 4096, 31, false}));
  EXPECT_EQ(l.at("/images/vol.img/$MFT"), (TEntry{64 * 1024, 16 * 4096, 0, false}));
  EXPECT_EQ(l.at("/images/vol.img/$Sys1").recNo, 1u);
  // The folder's record came after its file: it filled the file's placeholder.
  const PMFT_RECORD docs = r->FDirList[r->SearchDirRec(30)];
  EXPECT_EQ(docs->Name(), u"docs");
  EXPECT_EQ(docs->ParentMFTRec, r->MFTRoot);
  // A second entry for 30 would mean that the folder's record was added beside the placeholder
  // instead of filling it.
  EXPECT_EQ(std::count_if(r->FDirList.begin(), r->FDirList.end(),
                          [](PMFT_RECORD p) { return p && p->RecNo == 30; }),
            1);
  EXPECT_EQ(r->FFileList.front(), r->MFTRoot);  // made by record 1, the first to name it
  // Read by number, record after record, the result is the same.
  auto byNumber = Read(SmallImage().Build(), TSourceKind::Volume, true);
  EXPECT_FALSE(byNumber->WasError);
  EXPECT_EQ(Listing(*byNumber), l);
}

TEST(MftRead, FragmentedTableIsReadWholeThroughAllItsPieces) {
  // 192 records in three extents; the third is described by an extension record (17) that
  // record 0's attribute list names, as a long attribute list does it.
  TImageBuilder img;
  // These extents give absolute clusters: 3 * 16 clusters of 4 records each make the 192 records.
  img.MftExtents({{16, 16}, {16, 400}, {16, 600}});
  TRecordBuilder mft(img.R);
  // Unlike the extents above, the runs hold the distance from the previous run, so cluster 400 is
  // written as 400 - 16. Only the first two pieces are described here.
  mft.StandardInfo(1, 1, 1, 6)
      .AttributeList({{0x10, 0}, {0x30, 0}, {0x80, 0}, {0x80, 17 | kRef, 32}})
      .FileName(5, u"$MFT")
      .NonResidentData(192 * 1024, {{16, 16}, {16, 400 - 16}});
  img.Record(0, mft.Build(0));
  // Its piece starts at VCN 32, after the 16 + 16 clusters of record 0. Record 17 itself lies in
  // the first piece, so it can be read before the third one is known.
  img.Record(17, TRecordBuilder(img.R).Base(0 | kRef).NonResidentData(0, {{16, 600}}, u"", 32).Build(17));
  // With 4 records to a cluster, record 100 is in VCN 25, inside the second piece, and record 190
  // in VCN 47, the last cluster of the third.
  img.Record(100, File(img, 5, u"in-second-piece").Build(100));
  img.Record(190, File(img, 5, u"in-third-piece").Build(190));
  auto r = Read(img.Build());
  ASSERT_FALSE(r->WasError) << quarnel::platform::Utf16ToUtf8(r->ErrorMEssage);
  EXPECT_EQ(r->NumMFTRecords, 192);
  ASSERT_EQ(r->FMFTExtents.size(), 3u);
  EXPECT_EQ(r->FMFTExtents[2].VCNStart, 32);
  EXPECT_EQ(r->FMFTExtents[2].LCN, 600);
  const auto l = Listing(*r);
  EXPECT_TRUE(l.count("/images/vol.img/in-second-piece"));
  EXPECT_TRUE(l.count("/images/vol.img/in-third-piece"));
}

TEST(MftRead, NonResidentAttributeListOfTheTableIsFollowed) {
  TImageBuilder img;
  img.MftExtents({{16, 16}, {16, 600}});
  const auto list = AttributeListValue({{0x10, 0}, {0x30, 0}, {0x80, 0}, {0x80, 18 | kRef, 16}});
  // The list's value is stored in cluster 700, so that cluster must be read before record 18 and
  // the second half of the table can be found.
  img.Data(700, list);
  TRecordBuilder mft(img.R);
  mft.StandardInfo(1, 1, 1, 6)
      .NonResidentAttributeList(list.size(), {{1, 700}})
      .FileName(5, u"$MFT")
      .NonResidentData(128 * 1024, {{16, 16}});
  img.Record(0, mft.Build(0));
  img.Record(18, TRecordBuilder(img.R).Base(0 | kRef).NonResidentData(0, {{16, 600}}, u"", 16).Build(18));
  // Record 120 is in VCN 30, reachable only through the piece that record 18 describes.
  img.Record(120, File(img, 5, u"in-second-piece").Build(120));
  auto r = Read(img.Build());
  ASSERT_FALSE(r->WasError) << quarnel::platform::Utf16ToUtf8(r->ErrorMEssage);
  ASSERT_EQ(r->FMFTExtents.size(), 2u);
  EXPECT_EQ(r->NumMFTRecords, 128);
  EXPECT_TRUE(Listing(*r).count("/images/vol.img/in-second-piece"));
}

// The table's own runs (which a dump may follow instead of the extents) take the pieces of
// every extension record, also beyond the first 16 records, each once and in file order.
TEST(MftRead, TableRunsTakeEveryPieceOnceInFileOrder) {
  // base is the record this piece claims to extend; any value but 0 makes it a piece of some other
  // file.
  struct TPieceRecord {
    uint64_t n, base, startingVcn, clusters, lcn;
  };
  struct TCase {
    const char* what;
    std::vector<TListEntry> list;  // after the table's own $DATA entry
    std::vector<TPieceRecord> records;
    uint64_t clusters;  // the runs' total
    int32_t runs;
  };
  // Record 15 is in VCN 3, which record 0 maps, but record 17 is in VCN 4, which only the piece in
  // record 15 maps. Listed the other way round, 17 cannot be read until 15 has been. The full
  // cases total 4 + 4 + 8 = 16 clusters in 3 runs. A foreign base, or a piece that starts at VCN 4
  // again, is dropped, which leaves 4 + 4 = 8 in 2 runs.
  const std::vector<TCase> cases = {
      // Record 17 lies in the piece that record 15 holds.
      {"chain",
       {{0x80, 15 | kRef, 4}, {0x80, 17 | kRef, 8}},
       {{15, 0, 4, 4, 400}, {17, 0, 8, 8, 600}},
       16,
       3},
      {"listed out of order",
       {{0x80, 17 | kRef, 8}, {0x80, 15 | kRef, 4}},
       {{15, 0, 4, 4, 400}, {17, 0, 8, 8, 600}},
       16,
       3},
      {"record 0 and a repeat listed",
       {{0x80, 0 | kRef, 4}, {0x80, 15 | kRef, 4}, {0x80, 17 | kRef, 8}, {0x80, 15 | kRef, 4}},
       {{15, 0, 4, 4, 400}, {17, 0, 8, 8, 600}},
       16,
       3},
      {"a piece of another file",
       {{0x80, 15 | kRef, 4}, {0x80, 17 | kRef, 8}},
       {{15, 0, 4, 4, 400}, {17, 5, 8, 8, 600}},
       8,
       2},
      {"overlapping pieces",
       {{0x80, 15 | kRef, 4}, {0x80, 17 | kRef, 4}},
       {{15, 0, 4, 4, 400}, {17, 0, 4, 8, 600}},
       8,
       2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TImageBuilder img;
    img.MftExtents({{4, 16}, {4, 400}, {8, 600}});
    std::vector<TListEntry> list = {{0x10, 0}, {0x30, 0}, {0x80, 0}};
    list.insert(list.end(), c.list.begin(), c.list.end());
    TRecordBuilder mft(img.R);
    mft.StandardInfo(1, 1, 1, 6)
        .AttributeList(list)
        .FileName(5, u"$MFT")
        .NonResidentData(64 * 1024, {{4, 16}});
    img.Record(0, mft.Build(0));
    for (const TPieceRecord& p : c.records) {
      img.Record(p.n, TRecordBuilder(img.R)
                          .Base(p.base | kRef)
                          .NonResidentData(0, {{p.clusters, int64_t(p.lcn)}}, u"", p.startingVcn)
                          .Build(uint32_t(p.n)));
    }
    // The reader is only opened here: the runs must be complete before any record is processed.
    auto r = OpenInMemory(img.Build());
    const TMFT_WORKRECORD& m = *r->GetMFTRecord();
    uint64_t clusters = 0;
    // The sum and the number of runs are checked together, since a repeated piece would raise both
    // and a skipped one would lower both.
    for (const TDATA_RUN& run : m.DataRuns) clusters += run.RunLength;
    EXPECT_EQ(clusters, c.clusters);
    EXPECT_EQ(m.NumDataRuns, c.runs);
  }
}

TEST(MftRead, SystemRecordNamedOnlyInItsExtensionKeepsItsName) {
  TImageBuilder img = SmallImage();
  TRecordBuilder mft(img.R);
  // Record 0 has no name of its own; its list points to record 16 for the 0x30 attribute.
  mft.StandardInfo(1, 1, 1, 6)
      .AttributeList({{0x10, 0}, {0x30, 16 | kRef}, {0x80, 0}})
      .NonResidentData(64 * 1024, {{16, 16}});
  img.Record(0, mft.Build(0));
  img.Record(16, TRecordBuilder(img.R).Base(0 | kRef).FileName(5, u"$MFT").Build(16));
  auto r = Read(img.Build());
  const auto l = Listing(*r);
  ASSERT_TRUE(l.count("/images/vol.img/$MFT"));
  // The entry must carry record number 0 and the sizes of the base record, not those of record 16,
  // which only lends the name.
  EXPECT_EQ(l.at("/images/vol.img/$MFT"), (TEntry{64 * 1024, 16 * 4096, 0, false}));
}

TEST(MftRead, ExtensionRecordsMergeIntoTheirBase) {
  TImageBuilder img = SmallImage();
  // Base 40 with its data in 41 (read after it) and in 39 (read before it: deferred).
  img.Record(39, TRecordBuilder(img.R).Base(40 | kRef).NonResidentData(0, {{3, 300}}, u"", 10).Build(39));
  // The base holds no data itself. Its list places the first 10 clusters in record 41 and the
  // rest, from VCN 10, in record 39.
  img.Record(40, TRecordBuilder(img.R)
                     .StandardInfo(1, 1, 1, 0)
                     .AttributeList({{0x30, 40 | kRef}, {0x80, 41 | kRef}, {0x80, 39 | kRef, 10}})
                     .FileName(5, u"split.bin")
                     .Build(40));
  img.Record(41, TRecordBuilder(img.R)
                     .Base(40 | kRef)
                     .NonResidentData(50000, {{10, 200}})
                     .FileName(30, u"split-link")
                     .Build(41));
  auto r = Read(img.Build());
  const auto l = Listing(*r);
  // The size comes from record 41, whose piece starts at VCN 0; the allocation adds both pieces,
  // 10 + 3 = 13 clusters.
  EXPECT_EQ(l.at("/images/vol.img/split.bin"), (TEntry{50000, 13 * 4096, 40, false}));
  // The name in the extension record is a second name of the same file.
  EXPECT_EQ(l.at("/images/vol.img/docs/split-link").recNo, 40u);
  EXPECT_TRUE(l.at("/images/vol.img/docs/split-link").noCount);
}

// Table runs that map the same clusters twice (a crafted or damaged volume), and a dump
// whose trailer states a wrong record size: records that lie at another number's place are
// skipped and counted in a warning, instead of every file showing twice or as garbage.
TEST(MftRead, RecordsAtAnotherNumbersPlaceAreSkippedWithAWarning) {
  auto image = [](bool repeat) {
    TImageBuilder img = SmallImage();
    // Records 0-63, then 64-127 elsewhere, then (repeat) the clusters of 0-63 once more.
    if (repeat) {
      img.MftExtents({{16, 16}, {16, 400}, {16, 16}});
    } else {
      img.MftExtents({{16, 16}, {16, 400}});
    }
    img.Record(100, File(img, 30, u"in-second-piece").Build(100));
    return img.Build();
  };
  auto withoutTable = [](std::map<std::string, TEntry> l) {
    for (auto it = l.begin(); it != l.end();) it = it->first.ends_with("$MFT") ? l.erase(it) : std::next(it);
    return l;
  };
  auto dumpOf = [](const std::vector<uint8_t>& bytes) {
    auto writer = OpenInMemory(bytes);
    std::ostringstream out;
    EXPECT_EQ(writer->SaveFileToStream(*writer->GetMFTRecord(), out, false), "");
    const std::string d = out.str();
    return std::vector<uint8_t>(d.begin(), d.end());
  };
  const auto plain = withoutTable(Listing(*Read(image(false))));
  auto plainDump = Read(dumpOf(image(false)), TSourceKind::Dump);
  ASSERT_TRUE(plainDump->Warnings.empty());
  const auto plainDumpListing = withoutTable(Listing(*plainDump));
  // In use among records 0-63: 0 to 6, 10 ($UpCase), 24, 30, 31.
  const std::string skipped11 = "11 records of the master file table were skipped";
  struct TCase {
    const char* what;
    TSourceKind kind;
    bool byNumber;
    const std::map<std::string, TEntry>* expected;
    std::string warning;  // empty: none
  } cases[] = {
      {"volume read in batches", TSourceKind::Volume, false, &plain, skipped11},
      {"volume read by number", TSourceKind::Volume, true, &plain, ""},
      {"dump of the volume", TSourceKind::Dump, false, &plainDumpListing, skipped11},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = c.kind == TSourceKind::Dump ? dumpOf(image(true)) : image(true);
    auto r = Read(bytes, c.kind, c.byNumber);
    ASSERT_FALSE(r->WasError) << quarnel::platform::Utf16ToUtf8(r->ErrorMEssage);
    EXPECT_EQ(r->NumMFTRecords, 192);
    EXPECT_EQ(withoutTable(Listing(*r)), *c.expected);
    // Each path once: no record stored a second time under a name already listed.
    EXPECT_EQ(
        size_t(std::count_if(r->FFileList.begin(), r->FFileList.end(), [](PMFT_RECORD p) { return p; })),
        c.expected->size() + 1);
    if (c.warning.empty()) {
      EXPECT_TRUE(r->Warnings.empty());
    } else {
      ASSERT_EQ(r->Warnings.size(), 1u);
      EXPECT_TRUE(quarnel::platform::Utf16ToUtf8(r->Warnings[0]).starts_with(c.warning));
    }
  }
  // A trailer that says 2048-byte records for a table of 1024-byte ones: place i holds
  // record 2i, so the in-use records 2, 4, 6, 10, 24, 30 and 100 are at another's place.
  auto wrongSize = dumpOf(image(false));
  const uint32_t doubled = 2048;
  std::memcpy(&wrongSize[128 * 1024 + 8 + 48], &doubled, 4);
  auto r = Read(wrongSize, TSourceKind::Dump);
  ASSERT_EQ(r->Warnings.size(), 1u);
  EXPECT_TRUE(
      quarnel::platform::Utf16ToUtf8(r->Warnings[0]).starts_with("7 records of the master file table"))
      << quarnel::platform::Utf16ToUtf8(r->Warnings[0]);
  EXPECT_FALSE(Listing(*r).count("C:\\docs\\a.txt"));
}

TEST(MftRead, OrphansAndOutOfRangeParentsAreRemoved) {
  TImageBuilder img(4096, 1024, 2048);
  // The table takes clusters 16-111, so the upcase table and the bitmap are placed beyond it.
  img.MftExtents({{96, 16}});  // 384 records
  img.UpcaseLcn = 200;
  img.BitmapLcn = 240;
  // A chain of folders 40, 41, ... ; the one at depth 257 and below is out of reach.
  for (uint64_t d = 0; d < 260; ++d)
    img.Record(40 + d, Dir(img, d == 0 ? 5 : 40 + d - 1, u"d").Build(40 + d));
  // These two folders name each other as parent, so climbing from either one never reaches the
  // root.
  img.Record(320, Dir(img, 321, u"cycle-a").Build(320));
  img.Record(321, Dir(img, 320, u"cycle-b").Build(321));
  img.Record(322, File(img, 1u << 30, u"beyond-the-table").Build(322));
  // Nothing is written for record 25, so the folder exists only as the placeholder made for this
  // file's parent.
  img.Record(323, File(img, 25, u"under-a-missing-folder").Build(323));
  auto r = Read(img.Build());
  ASSERT_FALSE(r->WasError);
  EXPECT_EQ(r->MFTRoot->RecNo, 5u);
  std::set<uint64_t> kept;
  for (PMFT_RECORD p : r->FFileList)
    if (p) kept.insert(p->RecNo);
  // Record 40 + d sits at depth d + 1: 295 is the last folder kept, and 296 and those under it go.
  EXPECT_TRUE(kept.count(40 + 255));   // depth 256
  EXPECT_FALSE(kept.count(40 + 256));  // depth 257
  EXPECT_FALSE(kept.count(40 + 259));
  EXPECT_FALSE(kept.count(320));
  EXPECT_FALSE(kept.count(321));
  EXPECT_FALSE(kept.count(322));
  EXPECT_FALSE(kept.count(323));
  EXPECT_FALSE(kept.count(25));  // its placeholder too
  // The folder list must lose the same records as the file list, or it would still refer to
  // removed ones.
  for (PMFT_RECORD p : r->FDirList) {
    if (p) {
      EXPECT_TRUE(kept.count(p->RecNo));
    }
  }
  // A crafted parent number did not grow the index beyond the table.
  EXPECT_EQ(r->SearchFileRec(1u << 30), -1);
}

// Orphan removal: while every folder reaches the root with a step to spare, the folders
// answer for their files and only the files listed without a parent are looked at; else
// every record is. Both ways keep the same records.
TEST(MftRead, OrphanRemovalByTheFoldersKeepsWhatALookAtEveryRecordKeeps) {
  struct TCase {
    const char* Name;
    uint64_t Depth;      // folders 40, 41, ... in a chain from the root
    bool MissingFolder;  // a file in a folder whose record is not in the table
    std::vector<std::string> Kept, Gone;
  };
  const std::string top = "/images/vol.img/";
  const TCase cases[] = {
      {"every folder within reach",
       255,
       false,
       {"deepest-file", "docs/named-late", "docs/in-docs"},
       {"no-parent", "beyond-the-table"}},
      {"a folder at the deepest place", 256, false, {"docs/named-late"}, {"deepest-file", "no-parent"}},
      {"a folder that is missing",
       10,
       true,
       {"deepest-file", "docs/named-late"},
       {"in-missing", "no-parent"}},
  };
  for (const TCase& c : cases) {
    TImageBuilder img(4096, 1024, 2048);
    img.MftExtents({{96, 16}});  // 384 records
    img.UpcaseLcn = 200;
    img.BitmapLcn = 240;
    img.Record(30, Dir(img, 5, u"docs").Build(30));
    img.Record(31, File(img, 30, u"in-docs").Build(31));
    for (uint64_t d = 0; d < c.Depth; ++d)
      img.Record(40 + d, Dir(img, d == 0 ? 5 : 40 + d - 1, u"d").Build(40 + d));
    img.Record(320, File(img, 40 + c.Depth - 1, u"deepest-file").Build(320));
    img.Record(321, File(img, 0, u"no-parent").Build(321));
    img.Record(322, File(img, 1u << 30, u"beyond-the-table").Build(322));
    // A file whose name, and so its parent, comes from an extension read after it.
    img.Record(323, TRecordBuilder(img.R)
                        .StandardInfo(1, 1, 1, 0)
                        .AttributeList({{0x10, 323 | kRef}, {0x30, 324 | kRef}, {0x80, 323 | kRef}})
                        .ResidentData(7)
                        .Build(323));
    img.Record(324, TRecordBuilder(img.R).Base(323 | kRef).FileName(30, u"named-late").Build(324));
    if (c.MissingFolder) img.Record(325, File(img, 330, u"in-missing").Build(325));
    std::map<std::string, TEntry> listings[2];
    for (const bool everyRecord : {false, true}) {
      auto r = OpenInMemory(img.Build(), TSourceKind::Volume, false);
      r->FOrphansRecordByRecord = everyRecord;
      r->ProcessMFTRecords(u"", u"", false, false, false);
      ASSERT_FALSE(r->WasError) << c.Name;
      listings[everyRecord] = Listing(*r);
    }
    EXPECT_EQ(listings[0], listings[1]) << c.Name;
    const auto kept = [&](const std::string& tail) {
      return std::any_of(listings[0].begin(), listings[0].end(), [&](const auto& e) {
        return e.first.size() >= tail.size() && e.first.ends_with("/" + tail);
      });
    };
    for (const std::string& k : c.Kept) EXPECT_TRUE(kept(k)) << c.Name << ": " << k;
    for (const std::string& g : c.Gone) EXPECT_FALSE(kept(g)) << c.Name << ": " << g;
    EXPECT_TRUE(listings[0].count(top + "docs/named-late")) << c.Name;
  }
}

TEST(MftRead, ShortReadsZeroTheBufferAndReportAnError) {
  TImageBuilder img(4096, 1024, 2048);
  img.MftExtents({{256, 16}});  // 1024 records: four batches, the buffers are reused
  img.UpcaseLcn = 300;
  img.BitmapLcn = 340;
  for (uint64_t n = 24; n < 1024; ++n)
    img.Record(n, File(img, 5, u"f" + quarnel::platform::Utf8ToUtf16(std::to_string(n))).Build(n));
  TMemoryVolume* volume = nullptr;
  auto r = OpenInMemory(img.Build(), TSourceKind::Volume, false, &volume);
  // The failing range is set after opening, so that reading the geometry, the upcase table and the
  // bitmap is not disturbed.
  volume->FailFrom = 16 * 4096 + 600 * 1024;  // one bad record inside the third batch
  volume->FailTo = volume->FailFrom + 1024;
  r->ProcessMFTRecords(u"", u"", false, false, false);
  EXPECT_TRUE(r->WasError);
  // The message has to name the first byte that could not be read, not the start of the batch.
  EXPECT_NE(
      quarnel::platform::Utf16ToUtf8(r->ErrorMEssage).find("byte " + std::to_string(16 * 4096 + 600 * 1024)),
      std::string::npos);
  std::set<uint64_t> kept;
  for (PMFT_RECORD p : r->FFileList)
    if (p) kept.insert(p->RecNo);
  // Record 599 was delivered before the failure in the same batch, so it is kept. Record 700 is
  // readable on the volume but comes after the bad spot in that batch, so it is lost with record
  // 600.
  EXPECT_TRUE(kept.count(599));
  EXPECT_FALSE(kept.count(600));
  EXPECT_FALSE(kept.count(700));  // not the older contents of the buffer under another number
  EXPECT_TRUE(kept.count(800));   // the fourth batch reads again
}

TEST(MftRead, CancelLeavesARootedTree) {
  TImageBuilder img(4096, 1024, 4096);
  // A table this long gives several progress reports, so there is one from which to cancel while
  // work remains.
  img.MftExtents({{2560, 16}});  // 10240 records: more than 50 batches
  img.UpcaseLcn = 3000;
  img.BitmapLcn = 3040;
  for (uint64_t n = 24; n < 10240; ++n) {
    img.Record(n, n % 10 == 0 ? Dir(img, n < 100 ? 5 : n - n % 100 + 10, u"d").Build(n)
                              : File(img, n - n % 10, u"f").Build(n));
  }
  auto r = OpenInMemory(img.Build());
  int reports = 0;
  r->OnProgress = [&](int, int percent, int64_t, int64_t) {
    // The cancel comes from inside the callback, at the second report, and not if that report
    // already says 100 percent.
    if (++reports == 2 && percent < 100) r->CancelProcess();
  };
  r->ProcessMFTRecords(u"", u"", false, false, false);
  // A cancelled read is not an error; the caller gets what had been read so far.
  EXPECT_FALSE(r->WasError);
  ASSERT_TRUE(r->MFTRoot);
  EXPECT_EQ(r->MFTRoot->RecNo, 5u);
  size_t n = 0;
  for (PMFT_RECORD p : r->FFileList) {
    if (!p || p == r->MFTRoot) continue;
    ++n;
    // Climb the parent pointers to the top. A chain that ends anywhere but at MFTRoot would be a
    // branch left detached by the cancel.
    const TMFT_RECORD* a = p;
    while (a->ParentMFTRec) a = a->ParentMFTRec;
    EXPECT_EQ(a, r->MFTRoot);
  }
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, 10000u);
}

TEST(Dump, RoundTripGivesTheSameRecordsAndTheTableBytes) {
  TImageBuilder img = SmallImage();
  const auto bytes = img.Build();
  auto live = Read(bytes);
  // The writer is opened but never processed: saving needs only the table's own record and its
  // runs.
  auto writer = OpenInMemory(bytes);
  std::vector<std::pair<int64_t, int64_t>> progress;
  writer->OnProgress = [&](int, int, int64_t done, int64_t total) { progress.push_back({done, total}); };
  std::ostringstream out;
  // The returned string is the error text, so an empty one means success.
  ASSERT_EQ(writer->SaveFileToStream(*writer->GetMFTRecord(), out, true), "");
  const std::string dump = out.str();
  // The trailer's 105 bytes are the 8-byte mark, 96 bytes of volume data and one drive letter.
  ASSERT_EQ(dump.size(), 64 * 1024 + 105u);
  // The body must be the table exactly as it lies on the volume from cluster 16 on.
  EXPECT_EQ(dump.compare(0, 64 * 1024, reinterpret_cast<const char*>(&bytes[16 * 4096]), 64 * 1024), 0);
  EXPECT_EQ(dump.substr(64 * 1024, 8), "VOLDATA2");
  EXPECT_EQ(dump.back(), 'C');
  EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>{64 * 1024, 64 * 1024}));

  auto r = Read(std::vector<uint8_t>(dump.begin(), dump.end()), TSourceKind::Dump);
  ASSERT_FALSE(r->WasError) << quarnel::platform::Utf16ToUtf8(r->ErrorMEssage);
  EXPECT_TRUE(r->FVOLDATAFLAG);
  EXPECT_EQ(r->FVolData.TotalClusters, live->FVolData.TotalClusters);
  EXPECT_EQ(r->MFTRoot->Name(), u"C:");
  // A dump's paths start with the drive letter and use backslashes, so /images/vol.img/docs/a.txt
  // is expected as C:\docs\a.txt. The live listing is rewritten that way, after which every size,
  // number and flag must agree.
  std::map<std::string, TEntry> relabelled;
  for (const auto& [livePath, e] : Listing(*live)) {
    std::string path = livePath;
    path.replace(0, std::strlen("/images/vol.img"), "C:");
    std::replace(path.begin(), path.end(), '/', '\\');
    // The root's own path keeps a backslash after the letter.
    if (path == "C:") path = "C:\\";
    relabelled[path] = e;
  }
  EXPECT_EQ(Listing(*r), relabelled);
}

TEST(Dump, OlderTrailerAndBareRecordsReadWithDefaults) {
  TImageBuilder img = SmallImage();
  const auto bytes = img.Build();
  auto writer = OpenInMemory(bytes);
  std::ostringstream out;
  ASSERT_EQ(writer->SaveFileToStream(*writer->GetMFTRecord(), out, false), "");
  const std::string dump = out.str();
  const std::string body = dump.substr(0, 64 * 1024);
  // The volume data begins after the 8-byte mark; its 96 bytes are reused unchanged for the older
  // form.
  const std::string volData = dump.substr(64 * 1024 + 8, 96);

  auto old = Read(std::vector<uint8_t>(body.begin(), body.end()), TSourceKind::Dump);
  // The older trailer has a mark one character shorter and no letter after the data, so the reader
  // has to fall back to C.
  std::string v1 = body + "VOLDATA" + volData;
  auto withOld = Read(std::vector<uint8_t>(v1.begin(), v1.end()), TSourceKind::Dump);
  EXPECT_TRUE(withOld->FVOLDATAFLAG);
  EXPECT_EQ(withOld->FDriveLetter, u'C');
  EXPECT_EQ(withOld->FVolData.BytesPerCluster, 4096u);
  EXPECT_FALSE(withOld->WasError);
  EXPECT_FALSE(old->FVOLDATAFLAG);
  EXPECT_EQ(old->NumMFTRecords, 64);
  // Without a trailer the defaults must lead to the same paths and sizes, since the records
  // themselves are equal.
  EXPECT_EQ(Listing(*old), Listing(*withOld));
  // A letter in the trailer names the root.
  std::string v2 = dump;
  // The last byte is the drive letter; a small letter comes out as a capital in the root's name.
  v2.back() = 'e';
  EXPECT_EQ(Read(std::vector<uint8_t>(v2.begin(), v2.end()), TSourceKind::Dump)->MFTRoot->Name(), u"E:");
}

TEST(Dump, CraftedTrailersAndBodiesGiveClearErrors) {
  TImageBuilder img = SmallImage();
  auto writer = OpenInMemory(img.Build());
  std::ostringstream out;
  ASSERT_EQ(writer->SaveFileToStream(*writer->GetMFTRecord(), out, true), "");
  const std::string dump = out.str();
  const size_t vd = 64 * 1024 + 8;
  auto patched = [&](size_t at, uint64_t value, int width) {
    std::string d = dump;
    std::memcpy(&d[at], &value, width);
    return std::vector<uint8_t>(d.begin(), d.end());
  };
  EXPECT_THROW(OpenInMemory(patched(vd + 48, 0, 4), TSourceKind::Dump), EEngineError);  // record size 0
  EXPECT_THROW(OpenInMemory(patched(vd + 48, 3000, 4), TSourceKind::Dump),
               EEngineError);                                                           // not a power of two
  EXPECT_THROW(OpenInMemory(patched(vd + 44, 0, 4), TSourceKind::Dump), EEngineError);  // cluster size 0
  EXPECT_THROW(OpenInMemory(patched(vd + 56, uint64_t(-5), 8), TSourceKind::Dump), EEngineError);
  // A valid length beyond the body: the whole records are read, and the shortfall reported.
  auto r = Read(patched(vd + 56, uint64_t(1) << 40, 8), TSourceKind::Dump);
  EXPECT_TRUE(r->WasError);
  EXPECT_NE(quarnel::platform::Utf16ToUtf8(r->ErrorMEssage).find("Did not read correct number of bytes"),
            std::string::npos);
  EXPECT_EQ(r->NumMFTRecords, 64);
  EXPECT_TRUE(Listing(*r).count("C:\\docs\\a.txt"));
  // Garbage records are skipped; a file too short for a trailer holds no record.
  std::string garbage = dump;
  for (size_t i = 24 * 1024; i < 40 * 1024; ++i) garbage[i] = char(i * 7919 % 251);
  EXPECT_FALSE(Read(std::vector<uint8_t>(garbage.begin(), garbage.end()), TSourceKind::Dump)->WasError);
}

// What a file picked as a dump turns out to be decides how it reads, and what the read says.
TEST(Dump, WhateverIsPickedAsADumpReadsAsWhatItIsOrIsRefused) {
  TImageBuilder img = SmallImage();
  const auto image = img.Build();
  auto writer = OpenInMemory(image);
  std::ostringstream out;
  ASSERT_EQ(writer->SaveFileToStream(*writer->GetMFTRecord(), out, true), "");
  const std::string dump = out.str();
  auto live = Read(image);
  const size_t liveRecords = Listing(*live).size();
  const size_t dumpRecords =
      Listing(*Read(std::vector<uint8_t>(dump.begin(), dump.end()), TSourceKind::Dump)).size();
  struct Row {
    const char* what;
    std::string bytes;
    const char* refusal;  // in the constructor's error; null: opens
    TSourceKind readAs;
    size_t records;  // 0: fewer than the whole dump's, more than none
    bool cutShortWarning;
  };
  const std::string body = dump.substr(0, 64 * 1024);
  const Row rows[] = {
      {"whole dump", dump, nullptr, TSourceKind::Dump, dumpRecords, false},
      {"bare records", body, nullptr, TSourceKind::Dump, dumpRecords, true},
      {"dump cut short", dump.substr(0, 25 * 1024 + 300), nullptr, TSourceKind::Dump, 0, true},
      {"volume image", std::string(image.begin(), image.end()), nullptr, TSourceKind::Volume, liveRecords,
       false},
      {"text file", std::string(5000, 'x'), "neither a master file table dump nor an NTFS volume image",
       TSourceKind::Dump, 0, false},
      {"short file", "FIL", "neither", TSourceKind::Dump, 0, false},
      {"empty file", "", "neither", TSourceKind::Dump, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> bytes(row.bytes.begin(), row.bytes.end());
    if (row.refusal) {
      try {
        OpenInMemory(bytes, TSourceKind::Dump);
        ADD_FAILURE() << "opened";
      } catch (const EEngineError& e) {
        EXPECT_NE(std::string(e.what()).find(row.refusal), std::string::npos) << e.what();
      }
      continue;
    }
    auto r = Read(bytes, TSourceKind::Dump);
    EXPECT_FALSE(r->WasError) << quarnel::platform::Utf16ToUtf8(r->ErrorMEssage);
    EXPECT_EQ(r->FDescriptor.Kind, row.readAs);
    const size_t records = Listing(*r).size();
    if (row.records) {
      EXPECT_EQ(records, row.records);
    } else {
      EXPECT_GT(records, 1u);
      EXPECT_LT(records, dumpRecords);
    }
    bool warned = false;
    for (const auto& w : r->Warnings) warned |= w.find(u"cut short") != std::u16string::npos;
    EXPECT_EQ(warned, row.cutShortWarning);
  }
}

TEST(Dump, WriterStopsAtAShortReadAndLeavesNoFileBehind) {
  TImageBuilder img = SmallImage();
  TMemoryVolume* volume = nullptr;
  auto writer = OpenInMemory(img.Build(), TSourceKind::Volume, false, &volume);
  // Reading fails from record 30 of the table on, so part of the body has been written when the
  // error comes.
  volume->FailFrom = 16 * 4096 + 30 * 1024;
  std::ostringstream out;
  const std::string error = writer->SaveFileToStream(*writer->GetMFTRecord(), out, true);
  EXPECT_NE(error.find("Could not read the volume at byte"), std::string::npos) << error;
  // The process number keeps test runs that share the temporary directory from using the same
  // file.
  const std::string path = testing::TempDir() + "/quarnel-dump-test-" + std::to_string(getpid()) + ".mft";
  std::remove(path.c_str());
  EXPECT_NE(writer->SaveDumpToFile(path, true), "");
  // After a failure neither the target nor the .partial file may remain, so a cut-off dump cannot
  // be mistaken for a whole one.
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_FALSE(std::ifstream(path + ".partial").good());
  // With the failure moved out of reach, the same writer must succeed: the earlier error leaves
  // nothing behind that blocks a second try.
  volume->FailFrom = UINT64_MAX;
  EXPECT_EQ(writer->SaveDumpToFile(path, true), "");
  EXPECT_TRUE(std::ifstream(path).good());
  std::remove(path.c_str());
}
