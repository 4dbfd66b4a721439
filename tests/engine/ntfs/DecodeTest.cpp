// Decoding single FILE records: fixup, data runs, times, names and hard links, and the
// rejection of corrupt records.

#include <gtest/gtest.h>

#include "RecordBuilder.h"
#include "engine/TNTFS_FILES.h"
#include "engine/ntfs/DataRuns.h"
#include "engine/ntfs/FileTime.h"
#include "engine/ntfs/RecordLayout.h"

using namespace quarnel::engine;
using namespace quarnel::test;

namespace {

// A reader with nothing read: a place to decode records into.
std::unique_ptr<TNTFS_FILES> Decoder(int64_t records = 1000) {
  auto r = TNTFS_FILES::CreateSlow(u"/nonexistent-quarnel-root");
  // The geometry is set by hand because no volume is read. Allocated sizes depend on it: with 4096
  // bytes per cluster, 3 clusters become 12288 bytes.
  r->FVolData.BytesPerCluster = 4096;
  r->FVolData.BytesPerFileRecordSegment = 1024;
  // The lists must be prepared before a record is decoded; the record numbers used in these tests
  // stay below the default of 1000.
  r->PrepareMFTLists(records);
  return r;
}

// The outcome of decoding one record. The tests read rec and links only after ok has proved true.
struct TDecoded {
  bool ok = false;
  TMFT_WORKRECORD rec;
  THardLinkList links;
};

// Takes the bytes by value, so a test can decode or patch the same built record again whatever the
// decoder does to its buffer, such as restoring sector ends in place.
TDecoded Decode(TNTFS_FILES& r, std::vector<uint8_t> raw, uint64_t recNo) {
  TDecoded d;
  d.ok = r.DecodeMFTRecord(raw, d.rec, recNo, d.links, false, false, false);
  return d;
}

// Writes in the host's byte order, which matches the little-endian record on a little-endian
// machine. There is no bounds check, so the caller keeps the whole field inside the buffer; memcpy
// allows odd offsets.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

TEST(Fixup, RestoresEverySectorEndOfALargeRecord) {
  // A 4096-byte record has eight 512-byte sectors, and 3000 bytes of data make its content cross
  // several sector ends.
  auto raw = TRecordBuilder(4096).FileName(5, u"big.txt").ResidentData(3000).Build(40);
  // The stamped sequence number sits at 510, 1022, ... 4094 until the fixup.
  for (size_t at = 510; at < 4096; at += 512) EXPECT_EQ(ntfs::Le16(&raw[at]), 7) << at;
  auto expected = raw;
  // The array starts at 48 with the stamp itself, so saved values begin at entry 1: bytes 50-51
  // belong at 510, and bytes 64-65 at 4094.
  for (size_t i = 1; i <= 8; ++i) std::memcpy(&expected[i * 512 - 2], &raw[48 + 2 * i], 2);
  ASSERT_TRUE(ntfs::ApplyFixup(raw));
  // Comparing the whole buffer also shows that the fixup changes nothing besides the sector ends.
  EXPECT_EQ(raw, expected);
}

TEST(Fixup, ZeroCountLeavesTheRecordAndAnArrayPastTheEndIsRefused) {
  auto raw = TRecordBuilder().FileName(5, u"a").Build(40);
  auto zero = raw;
  // Offset 6 holds the number of array entries. With zero there is nothing to restore, which
  // counts as success, not as corruption.
  Put16(zero, 6, 0);
  auto before = zero;
  EXPECT_TRUE(ntfs::ApplyFixup(zero));
  EXPECT_EQ(zero, before);
  Put16(raw, 4, 1020);  // array offset: 3 entries would end past 1024
  EXPECT_FALSE(ntfs::ApplyFixup(raw));
}

TEST(DataRuns, DecodesLengthsOffsetsAndTotals) {
  // In a pair's first byte the low half gives the number of length bytes and the high half the
  // number of offset bytes, both little-endian, the offset signed. So 0x12 0x00 0x01 0x20 is a run
  // of 0x0100 = 256 clusters at 32, and 0x01 0x04 has no offset bytes, which makes it sparse. 0x32
  // wants five more bytes but finds one, so that list is refused.
  struct Case {
    const char* what;
    std::vector<uint8_t> pairs;
    bool ok;
    int runs;
    uint64_t clusters;
    std::vector<TDATA_RUN> expect;
  } cases[] = {
      {"one byte each, offset -1", {0x11, 0x04, 0xFF, 0x00}, true, 1, 0, {{4, -1, false, false}}},
      {"negative first run counts no clusters",
       {0x11, 0x04, 0xFF, 0x11, 0x02, 0x05, 0x00},
       true,
       2,
       2,
       {{4, -1, false, false}, {2, 5, true, false}}},
      {"sparse run counts as a run without clusters",
       {0x11, 0x08, 0x10, 0x01, 0x04, 0x00},
       true,
       2,
       8,
       {{8, 16, false, false}, {4, 0, true, true}}},
      {"a field wider than 8 bytes ends the list",
       {0x11, 0x03, 0x10, 0x91, 0x00},
       true,
       1,
       3,
       {{3, 16, false, false}}},
      {"a pair running past the end is corrupt", {0x11, 0x03, 0x10, 0x32, 0x01}, false, 0, 0, {}},
      {"no terminator: the end of the bytes ends it",
       {0x12, 0x00, 0x01, 0x20},
       true,
       1,
       256,
       {{256, 32, false, false}}},
  };
  for (const Case& c : cases) {
    TDataRunTotals totals;
    std::vector<TDATA_RUN> runs;
    EXPECT_EQ(DecodeDataRuns(c.pairs, totals, &runs), c.ok) << c.what;
    // After a refusal the totals and runs are not looked at; they may hold whatever was decoded
    // before the error.
    if (!c.ok) continue;
    EXPECT_EQ(totals.NumDataRuns, c.runs) << c.what;
    // Clusters of sparse runs and of a negative first run are left out of this total, though both
    // kinds are counted in NumDataRuns.
    EXPECT_EQ(totals.TotDataRunClusters, c.clusters) << c.what;
    ASSERT_EQ(runs.size(), c.expect.size()) << c.what;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].RunLength, c.expect[i].RunLength) << c.what;
      EXPECT_EQ(runs[i].Offset, c.expect[i].Offset) << c.what;
      EXPECT_EQ(runs[i].IsOffset, c.expect[i].IsOffset) << c.what;
      EXPECT_EQ(runs[i].IsSparse, c.expect[i].IsSparse) << c.what;
    }
  }
}

TEST(DataRuns, PositionsFollowRelativeRuns) {
  // File clusters 0-3 at 100, 4-5 at 90 (relative -10), 6-7 sparse, 8-9 at 95 (relative +5).
  const std::vector<TDATA_RUN> runs = {
      {4, 100, false, false}, {2, -10, true, false}, {2, 0, true, true}, {2, 5, true, false}};
  const uint32_t C = 4096, R = 1024;
  auto p = GetMFTRecordPos(runs, 17, R, C);  // byte 17408: cluster 4, offset 1024
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Position, 90ull * C + 1024);
  // Two clusters hold 8 records of 1024 bytes and record 17 is the second of them, so 7 can be
  // read in one go.
  EXPECT_EQ(p->Count, 7u);                        // to the end of the 2-cluster run
  EXPECT_FALSE(GetMFTRecordPos(runs, 24, R, C));  // sparse
  auto c = GetClusterPos(runs, 9, C);
  ASSERT_TRUE(c);
  // A sparse run does not move the base: +5 applies to 90, giving 95, and file cluster 9 is the
  // second of that run.
  EXPECT_EQ(c->Position, 96ull * C);
  EXPECT_EQ(c->Count, 1u);
  // The runs cover file clusters 0 to 9, so 10 lies past the end and has no position.
  EXPECT_FALSE(GetClusterPos(runs, 10, C));
  // The same layout as absolute extents: first file cluster, length, volume cluster. The sparse
  // clusters 6-7 appear as a gap, which must be reported as no position, too.
  const std::vector<TMFT_EXTENTS> extents = {{0, 4, 100}, {4, 2, 90}, {8, 2, 95}};
  EXPECT_EQ(GetMFTRecordPos2(extents, 17, R, C)->Position, 90ull * C + 1024);
  EXPECT_FALSE(GetMFTRecordPos2(extents, 24, R, C));
  EXPECT_EQ(GetClusterPos2(extents, 9, C)->Position, 96ull * C);
  // 2^60 records of 1024 bytes are 2^70 bytes, which is 0 in 64 bits; unchecked, this would return
  // the position of record 0.
  EXPECT_FALSE(GetMFTRecordPos2(extents, uint64_t(1) << 60, R, C));  // overflow, not a wrap
}

TEST(FileTime, ConvertsToDaysSince1899) {
  // Ticks are 100 ns, so 12345678 of them are 1234.5678 ms and 1234 ms are kept. For negative days
  // the time of day adds to the magnitude: day -1 at 18:00 is -1.75, not -0.25. A value beyond the
  // calendar gives the same result as 0 ticks.
  struct Case {
    uint64_t ticks;
    double days;
  } cases[] = {
      {0, -109205.0},                                          // 1601-01-01
      {Ticks(0), 0.0},                                         // 1899-12-30
      {Ticks(36526, 12 * 3600), 36526.5},                      // 2000-01-01 12:00
      {Ticks(36526) + 12345678, 36526 + 1234.0 / 86400000.0},  // to the millisecond, not below
      {Ticks(-1, 18 * 3600), -1.75},                           // before 1899: time below the day
      {uint64_t(1) << 63, -109205.0},                          // no calendar holds it
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FileTimeToDateTime(c.ticks), c.days) << c.ticks;
}

TEST(Decode, ReadsSizesDatesAndTheLongName) {
  auto r = Decoder();
  // The short name comes first on purpose: the decoder must replace it with the long one and not
  // simply keep the first name it meets.
  auto d = Decode(*r,
                  TRecordBuilder()
                      .StandardInfo(Ticks(40000), Ticks(41000, 3600), Ticks(42000), 0x20)
                      .FileName(30, u"LONGFI~1.TXT", 2)
                      .FileName(30, u"long file name.txt", 1)
                      .ResidentData(123)
                      .Build(40),
                  40);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.rec.Name, u"long file name.txt");
  EXPECT_EQ(d.rec.Rec.ParentRec, 30u);
  EXPECT_EQ(d.rec.Rec.FileSize, 123u);
  // Resident data lies inside the record and occupies no clusters.
  EXPECT_EQ(d.rec.Rec.AllocSize, 0u);
  EXPECT_EQ(d.rec.Rec.HasFileSizeFlags, 3);
  EXPECT_DOUBLE_EQ(d.rec.Rec.CreatedDate, 40000.0);
  EXPECT_DOUBLE_EQ(d.rec.Rec.ModifiedDate, 41000.0 + 1.0 / 24);
  EXPECT_DOUBLE_EQ(d.rec.Rec.LastAccessDate, 42000.0);
  EXPECT_EQ(d.rec.Rec.DOSAttrib, 0x20u);
  // The short and the long name are two names of one link, so neither becomes a hard-link copy.
  EXPECT_TRUE(d.links.empty());
}

TEST(Decode, AllocatedSizeOfAFileOver4GiBIs64Bit) {
  auto r = Decoder();
  const uint64_t clusters = uint64_t(3) << 20;  // 12 GiB at 4 KiB
  // The data is split over two runs, so the allocation has to be summed in 64 bits over runs and
  // then over streams.
  auto d = Decode(*r,
                  TRecordBuilder()
                      .FileName(5, u"huge.bin")
                      .NonResidentData(clusters * 4096 - 100, {{clusters / 2, 1000}, {clusters / 2, 5000000}})
                      .NonResidentData(8192, {{2, 200}}, u"stream")
                      .Build(40),
                  40);
  ASSERT_TRUE(d.ok);
  // The size is that of the unnamed $DATA; the 8192 bytes of the named stream are not added.
  EXPECT_EQ(d.rec.Rec.FileSize, clusters * 4096 - 100);
  // Streams count towards the allocation too.
  EXPECT_EQ(d.rec.Rec.AllocSize, (clusters + 2) * 4096);
  EXPECT_EQ(d.rec.Rec.HasFileSizeFlags, 3);
}

TEST(Decode, ExtraNamesBecomeHardLinkCopiesKeyedByParentAndName) {
  auto r = Decoder();
  // Parent 0x1 with "abc" and parent 0x1a with "bc" would join to the same "1abc".
  auto d = Decode(*r,
                  TRecordBuilder()
                      .StandardInfo(Ticks(40000), Ticks(40000), Ticks(40000), 0)
                      .FileName(30, u"first")
                      .FileName(0x1, u"abc")
                      .FileName(0x1a, u"bc")
                      .FileName(0x1a, u"bc")  // the same link twice is one copy
                      .ResidentData(10)
                      .Build(40),
                  40);
  ASSERT_TRUE(d.ok);
  // The first name stays with the record itself. Of the other three, two are identical, which
  // leaves two copies, in the order in which the names appear.
  EXPECT_EQ(d.rec.Name, u"first");
  ASSERT_EQ(d.links.size(), 2u);
  EXPECT_EQ(d.links[0].Rec.ParentRec, 0x1u);
  EXPECT_EQ(d.links[0].Name, u"abc");
  EXPECT_EQ(d.links[1].Rec.ParentRec, 0x1au);
  EXPECT_EQ(d.links[1].Name, u"bc");
  for (const auto& l : d.links) {
    EXPECT_TRUE(l.Rec.DoNotCountFlag);
    EXPECT_EQ(l.Rec.FileSize, 10u);  // the $DATA after the names reaches the copies
  }
}

TEST(Decode, ExtensionRecordBelowItsBaseIsDeferred) {
  auto r = Decoder();
  // The base reference holds the record number 50 in its low 48 bits and the sequence number 1
  // above them. Record 45 is met before 50, so its runs cannot be merged yet.
  auto d = Decode(
      *r, TRecordBuilder().Base(50 | (uint64_t(1) << 48)).NonResidentData(0, {{3, 700}}).Build(45), 45);
  // False here means that there is no finished record to store, not that the bytes are corrupt;
  // the unused record below returns the same.
  EXPECT_FALSE(d.ok);
  // A record not in use is not kept for later.
  auto unused = Decode(*r, TRecordBuilder().Flags(0).Base(60).Build(46), 46);
  EXPECT_FALSE(unused.ok);
  r->ProcessOutOfSequenceRecords();  // no base stored: nothing to merge into, nothing crashes
}

TEST(Decode, CorruptRecordsAreRejected) {
  auto r = Decoder();
  const auto good =
      TRecordBuilder().StandardInfo(1, 1, 1, 0).FileName(5, u"name.txt").ResidentData(10).Build(40);
  // The unchanged record must decode first; otherwise the rejections below could have some cause
  // other than the patched field.
  ASSERT_TRUE(Decode(*r, good, 40).ok);
  // Offsets inside the built record: header 56 bytes, then $STANDARD_INFORMATION (96), then $FILE_NAME.
  const size_t si = 56, fn = 56 + 96;
  // One patch per case, applied to a fresh copy. The values just need to break a limit: a 60-unit
  // attribute name takes 120 bytes in a 96-byte attribute, and an update array at 1022 with 3
  // entries ends at 1028 in a 1024-byte record.
  struct Case {
    const char* what;
    size_t at;
    int width;
    uint32_t value;
  } cases[] = {
      {"signature", 0, 4, 0x454C4946 + 1},
      {"first attribute beyond the record", 20, 2, 2000},
      {"first attribute inside the header", 20, 2, 8},
      {"update sequence array past the end", 4, 2, 1022},
      {"attribute shorter than its header", si + 4, 4, 8},
      {"resident value past the attribute", si + 20, 2, 90},
      {"resident value length past the attribute", si + 16, 4, 200},
      {"standard information too short", si + 16, 4, 20},
      {"attribute name past the attribute", si + 9, 1, 60},
      {"file name longer than its value", fn + 24 + 64, 1, 200},
  };
  for (const Case& c : cases) {
    auto raw = good;
    if (c.width == 1) raw[c.at] = uint8_t(c.value);
    if (c.width == 2) Put16(raw, c.at, uint16_t(c.value));
    if (c.width == 4) Put32(raw, c.at, c.value);
    EXPECT_FALSE(Decode(*r, raw, 40).ok) << c.what;
  }
  // Mapping pairs that run off the attribute's end.
  std::vector<uint8_t> a(72);
  // A hand-made $DATA attribute of 72 bytes. The byte at 8 marks it non-resident, and the field at
  // 32 places its mapping pairs at 64, so 8 bytes remain for them, header byte included.
  Put32(a, 0, 0x80);
  Put32(a, 4, 72);
  a[8] = 1;
  Put16(a, 32, 64);
  a[64] = 0x44;  // 4 + 4 bytes of run wanted, 7 left
  EXPECT_FALSE(Decode(*r, TRecordBuilder().FileName(5, u"x").RawAttribute(a).Build(40), 40).ok);
  // An attribute-list entry shorter than its fields.
  auto list = TRecordBuilder().FileName(5, u"y").AttributeList({{0x80, 41}}).Build(40);
  // The value starts at 56 + 96 + 24 = 176, and the entry's length field is 4 bytes into it. A
  // length of 8 cannot hold the fixed fields of an entry.
  Put16(list, 56 + 96 + 24 + 4, 8);  // the entry's length: the list's value follows the 96-byte $FILE_NAME
  EXPECT_FALSE(Decode(*r, list, 40).ok);
}

TEST(Decode, ChainRunningPastTheRecordKeepsTheWholeAttributes) {
  auto r = Decoder();
  // The four-letter name makes $FILE_NAME 24 + 66 + 8 = 98 bytes, rounded up to 104, so $DATA
  // starts at 160.
  auto raw = TRecordBuilder().FileName(5, u"kept").ResidentData(10).Build(40);
  // Make $DATA (after the 56-byte header and the 104-byte $FILE_NAME) claim the rest and more.
  Put32(raw, 56 + 104 + 4, 2000);
  auto d = Decode(*r, raw, 40);
  // An attribute that claims to run past the record ends the walk without rejecting what was
  // already read, unlike the malformed lengths in the test above.
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.rec.Name, u"kept");
  // The cut-off $DATA is not used at all, so no size is marked as known.
  EXPECT_EQ(d.rec.Rec.HasFileSizeFlags, 0);
}
