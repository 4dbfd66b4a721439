// The shared extent helpers: each caller's answer to a damaged run list must stay its own.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <tuple>

#include "engine/ntfs/FileExtents.h"

namespace quarnel::engine {
namespace {

using TExtent = std::tuple<int64_t, int64_t, int64_t>;  // VCNStart, VCNLength, LCN

// Tuples let EXPECT_EQ compare whole lists in order, so a wrong, missing or extra extent fails the
// same check.
std::vector<TExtent> AsTuples(const std::vector<TMFT_EXTENTS>& extents) {
  std::vector<TExtent> out;
  for (const TMFT_EXTENTS& e : extents) out.emplace_back(e.VCNStart, e.VCNLength, e.LCN);
  return out;
}

// The defaults describe a run whose offset counts from the previous one. The first run of a list
// passes relative = false, so that its offset is taken as a cluster number in itself.
TDATA_RUN DataRun(uint64_t length, int64_t offset, bool relative = true, bool sparse = false) {
  return {length, offset, relative, sparse};
}

// End is the VCN just after the last run, or nullopt when the list is damaged. Extents is compared
// in both cases, because what was appended before the damage must still be there.
struct TRunsCase {
  const char* Name;
  std::vector<TDATA_RUN> Runs;
  int64_t FirstVcn;
  TNegativeLcn Negative;
  std::optional<int64_t> End;
  std::vector<TExtent> Extents;
};

TEST(FileExtents, RunsBecomeExtentsAndDamageStopsTheList) {
  // In the first case VCNs 10-13 lie at LCN 100 and the next two at 100 - 50 = 50, so the end is
  // 16. In the second the hole gets LCN -1 and leaves the base at 20; the empty run then moves it
  // to 30 without an extent, and the last run, with offset 0, lands there. The same runs 5, -7
  // give LCN -2 or a stop, depending only on Negative.
  const std::vector<TRunsCase> cases = {
      {"relative runs from a first vcn",
       {DataRun(4, 100, false), DataRun(2, -50)},
       10,
       TNegativeLcn::Invalid,
       16,
       {{10, 4, 100}, {14, 2, 50}}},
      {"sparse run is a hole, zero length only moves the base",
       {DataRun(3, 20, false), DataRun(5, 0, true, true), DataRun(0, 10), DataRun(1, 0)},
       0,
       TNegativeLcn::Invalid,
       9,
       {{0, 3, 20}, {3, 5, -1}, {8, 1, 30}}},
      {"run before cluster 0 kept as a hole",
       {DataRun(2, 5, false), DataRun(1, -7)},
       0,
       TNegativeLcn::Hole,
       3,
       {{0, 2, 5}, {2, 1, -2}}},
      {"run before cluster 0 is damage",
       {DataRun(2, 5, false), DataRun(1, -7)},
       0,
       TNegativeLcn::Invalid,
       std::nullopt,
       {{0, 2, 5}}},
      {"length past the vcn range",
       {DataRun(2, 5, false), DataRun(uint64_t(INT64_MAX), 1)},
       0,
       TNegativeLcn::Hole,
       std::nullopt,
       {{0, 2, 5}}},
      {"cluster offset overflow",
       {DataRun(2, INT64_MAX, false), DataRun(1, 1)},
       0,
       TNegativeLcn::Hole,
       std::nullopt,
       {{0, 2, INT64_MAX}}},
  };
  for (const TRunsCase& c : cases) {
    std::vector<TMFT_EXTENTS> out;
    EXPECT_EQ(AppendRunExtents(c.Runs, c.FirstVcn, c.Negative, out), c.End) << c.Name;
    EXPECT_EQ(AsTuples(out), c.Extents) << c.Name;
  }
}

class TMemoryVolume : public platform::TVolume {
public:
  explicit TMemoryVolume(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)) {}
  platform::TReadOutcome ReadAt(uint64_t offset, std::span<uint8_t> dest) override {
    // This test must come before the subtraction below, which is unsigned and would wrap for an
    // offset past the end.
    if (offset >= FBytes.size()) return {};
    // A read across the end is cut to the bytes that exist, which gives the helpers a short count
    // to deal with.
    const size_t n = std::min<uint64_t>(dest.size(), FBytes.size() - offset);
    std::memcpy(dest.data(), FBytes.data() + offset, n);
    return {n, 0};
  }
  uint64_t Size() const override { return FBytes.size(); }
  const std::string& Path() const override { return FPath; }

private:
  std::vector<uint8_t> FBytes;
  std::string FPath = "memory";
};

TEST(FileExtents, ReadsThroughExtentsAndZeroesWhatItCannotRead) {
  constexpr uint32_t C = 512;
  std::vector<uint8_t> disk(8 * C);
  std::iota(disk.begin(), disk.end(), uint8_t(1));
  TMemoryVolume volume(disk);
  // File clusters 0-1 at volume cluster 6, 2 a hole, 3 at volume cluster 1.
  const std::vector<TMFT_EXTENTS> extents = {{0, 2, 6}, {2, 1, -1}, {3, 1, 1}};

  std::vector<uint8_t> got(2 * C);
  // The 1024 bytes from file offset 522 fall into three parts: 502 from volume cluster 7, 512
  // zeroes for the hole and 10 from volume cluster 1. A hole is no failure, so the result is true.
  ASSERT_TRUE(ReadFileBytes(volume, extents, C, C + 10, got));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + C - 10, disk.begin() + 7 * C + 10));
  EXPECT_TRUE(std::all_of(got.begin() + C - 10, got.begin() + 2 * C - 10, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(got.begin() + 2 * C - 10, got.end(), disk.begin() + C));

  // Past the last extent: false, and the part beyond it is zero, not left over.
  std::fill(got.begin(), got.end(), uint8_t(0xEE));
  // The read starts in the middle of file cluster 3, so 256 bytes can be served before the extents
  // end at VCN 4.
  EXPECT_FALSE(ReadFileBytes(volume, extents, C, 3 * C + C / 2, got));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + C / 2, disk.begin() + C + C / 2));
  EXPECT_TRUE(std::all_of(got.begin() + C / 2, got.end(), [](uint8_t b) { return b == 0; }));

  // An extent beyond the volume's end.
  const std::vector<TMFT_EXTENTS> beyond = {{0, 2, 7}};
  std::fill(got.begin(), got.end(), uint8_t(0xEE));
  // The disk has clusters 0-7, so only the first half of this extent exists. The whole buffer must
  // still come back zero, without the half that a short read could deliver.
  EXPECT_FALSE(ReadFileBytes(volume, beyond, C, 0, got));
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t b) { return b == 0; }));
}

TEST(FileExtents, AttributeListNamesEachOtherDataRecordOnce) {
  auto entry = [](uint32_t type, uint16_t length, uint8_t nameLength, uint64_t record) {
    // The buffer has at least 24 bytes even when the length field says less, so the copy of the
    // reference to bytes 16-23 stays inside it.
    std::vector<uint8_t> e(length < 24 ? 24 : length);
    std::memcpy(e.data(), &type, 4);
    std::memcpy(e.data() + 4, &length, 2);
    e[6] = nameLength;
    const uint64_t ref = record | (uint64_t(3) << 48);  // a sequence number above the record
    std::memcpy(e.data() + 16, &ref, 8);
    return e;
  };
  std::vector<uint8_t> list;
  for (const auto& e :
       {entry(0x10, 32, 0, 6), entry(0x80, 32, 0, 6), entry(0x80, 32, 0, 20), entry(0x80, 40, 2, 21),
        entry(0x80, 32, 0, 22), entry(0x80, 32, 0, 20), entry(0xFFFFFFFF, 24, 0, 0), entry(0x80, 32, 0, 23)})
    list.insert(list.end(), e.begin(), e.end());
  // Left out are the 0x10 entry, the base record 6 itself, record 21 because its attribute has a
  // name, the second mention of 20, and record 23, which stands after the 0xFFFFFFFF end mark.
  EXPECT_EQ(AttributeListDataRecords(list, 6), (std::vector<uint64_t>{20, 22}));
  // With base 20 the same list yields 6 instead: only the record asked about is skipped.
  EXPECT_EQ(AttributeListDataRecords(list, 20), (std::vector<uint64_t>{6, 22}));

  // An entry shorter than its fixed part ends the walk.
  std::vector<uint8_t> cut = entry(0x80, 16, 0, 30);
  const auto more = entry(0x80, 32, 0, 31);
  cut.insert(cut.end(), more.begin(), more.end());
  EXPECT_TRUE(AttributeListDataRecords(cut, 0).empty());
}

}  // namespace
}  // namespace quarnel::engine
