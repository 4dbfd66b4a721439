// Free space and volume name of real mkntfs images, compared with what ntfsinfo counts, and
// the same queries on damaged copies. Skipped where mkntfs or ntfsinfo is missing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/UpcaseTable.h"
#include "engine/ntfs/RecordBuilder.h"
#include "engine/ntfs/RecordLayout.h"
#include "engine/ntfs/VolumeInfo.h"
#include "platform/drives/NtfsFreeSpace.h"
#include "platform/drives/VolumeLabel.h"
#include "platform/volume/TMemoryVolume.h"

using namespace quarnel::engine;
using quarnel::platform::TMemoryVolume;
using quarnel::test::Ticks;
using quarnel::test::TImageBuilder;
using quarnel::test::TRecordBuilder;

namespace {

// The braces make the redirection cover the whole command, so each part of an && chain is silenced
// and not just the last. True means the shell ended with status 0; a missing tool and a failing
// one both give false.
bool Shell(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command printed to standard output. The exit status is not looked at, so a
// command that fails shows up only as empty or incomplete text, which Field then reports as a
// missing key.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The process id in the name keeps test programs that run side by side apart. mkdir -p accepts an
// existing directory, so each test may call this again.
std::string TempDir() {
  const std::string dir = testing::TempDir() + "/quarnel-volinfo-" + std::to_string(getpid());
  Shell("mkdir -p " + dir);
  return dir;
}

// A sparse image formatted by mkntfs (with a file copied in when asked); empty when the
// tools are missing.
std::string MakeImage(const std::string& name, const std::string& size, const std::string& options,
                      bool addFile) {
  // Tests take the empty string as the sign to skip. ntfscp is not looked for here: when it is
  // missing, the copy step below fails and gives the same empty result.
  if (!Shell("command -v mkntfs") || !Shell("command -v ntfsinfo")) return {};
  const std::string img = TempDir() + "/" + name;
  // The old file is removed first so that truncate starts from an empty one and makes nothing but
  // a hole. -F lets mkntfs format a regular file. The options go into the shell line as they are,
  // so a label with spaces has to bring its own quotes.
  if (!Shell("rm -f " + img + " && truncate -s " + size + " " + img + " && mkntfs -F -f -q " + options + " " +
             img))
    return {};
  // Three million bytes of file data take clusters beyond those of the metadata, so the expected
  // count also depends on ordinary allocations.
  if (addFile && !Shell("head -c 3000000 /dev/urandom > " + img + ".data && ntfscp -q " + img + " " + img +
                        ".data data.bin"))
    return {};
  return img;
}

// The number after "key: " in ntfsinfo's output.
std::optional<uint64_t> Field(const std::string& info, const std::string& key) {
  // Finds the first occurrence of the key. The added 2 skips the colon and the space: for "Free
  // Clusters: 15000" the number starts 13 + 2 = 15 characters after the match, and strtoull stops
  // at the first character that is not a digit.
  const size_t at = info.find(key + ": ");
  if (at == std::string::npos) return std::nullopt;
  return std::strtoull(info.c_str() + at + key.size() + 2, nullptr, 10);
}

// ntfsinfo's free clusters times its cluster size.
std::optional<uint64_t> NtfsinfoFreeBytes(const std::string& img) {
  const std::string info = Output("ntfsinfo -m " + img);
  const auto free = Field(info, "Free Clusters"), cluster = Field(info, "Cluster Size");
  if (!free || !cluster) return std::nullopt;
  return *free * *cluster;
}

// A path that cannot be opened gives an empty vector, because the stream iterator is then at its
// end at once.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Name becomes part of both the image's file name and the test's name, so it may hold only
// letters, digits and underscores. Label is the name the query must return; nullopt belongs to an
// image formatted without -L.
struct TImageCase {
  const char* Name;
  const char* Size;
  const char* Options;
  bool AddFile;
  std::optional<std::string> Label;
};

// GoogleTest finds this overload through the argument's type and prints the case by name instead
// of as raw bytes.
void PrintTo(const TImageCase& c, std::ostream* os) { *os << c.Name; }

class VolumeInfoImages : public testing::TestWithParam<TImageCase> {};

TEST_P(VolumeInfoImages, FreeBytesAndNameMatchTheFormatter) {
  const TImageCase& c = GetParam();
  const std::string img = MakeImage(std::string("img-") + c.Name, c.Size, c.Options, c.AddFile);
  if (img.empty()) GTEST_SKIP() << "mkntfs, ntfscp or ntfsinfo missing";
  const auto expected = NtfsinfoFreeBytes(img);
  ASSERT_TRUE(expected) << "ntfsinfo gave no free-cluster count";

  // A volume's own upper-case table must not be taken over by these queries.
  const char16_t saved = UpcaseTable[0x00E9];
  // The table is shared by the whole process, so this entry is a marker: had a query loaded the
  // image's own table, the question mark would be gone at the check below. The saved value is put
  // back afterwards for the tests that follow.
  UpcaseTable[0x00E9] = u'?';
  const int fd = open(img.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(CountNtfsFreeBytesOnDescriptor(fd), expected);
  EXPECT_EQ(ReadNtfsVolumeNameOnDescriptor(fd), c.Label);
  // F_GETFD fails with -1 on a closed descriptor. Both queries only borrow the descriptor, and the
  // test closes it itself.
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the caller's descriptor was closed";
  close(fd);
  EXPECT_EQ(UpcaseTable[0x00E9], u'?');
  UpcaseTable[0x00E9] = saved;
  Shell("rm -f " + img + " " + img + ".data");
}

// The cluster size sets the size of the bitmap: 256M in 65,536-byte clusters is about 4,096
// clusters or 512 map bytes, while 5001M in 512-byte clusters is about 10.2 million clusters or
// 1.28 million map bytes.
INSTANTIATE_TEST_SUITE_P(Mkntfs, VolumeInfoImages,
                         testing::Values(TImageCase{"plain", "64M", "-L DATA", false, "DATA"},
                                         TImageCase{"withfile", "64M", "-L 'Daten Äöü 数据'", true,
                                                    "Daten Äöü 数据"},
                                         TImageCase{"nolabel", "64M", "", true, std::nullopt},
                                         TImageCase{"c64k", "256M", "-c 65536 -L big", true, "big"},
                                         // 10 M clusters: a bitmap over one read block, an uneven last byte.
                                         TImageCase{"c512", "5001M", "-c 512 -s 512 -L many", true, "many"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Where the system records of an image lie, from its boot sector.
struct TLayout {
  uint64_t Mft = 0;
  uint32_t Record = 0;
  // Plain multiplication is right only while the table's clusters are contiguous from its start up
  // to record n, so it is used here for low record numbers.
  uint64_t RecordAt(uint64_t n) const { return Mft + n * Record; }
};

TLayout LayoutOf(const std::vector<uint8_t>& img) {
  using ntfs::Le16;
  using ntfs::Le64;
  // Bytes per sector times sectors per cluster, for example 512 * 8 = 4096.
  const uint64_t cluster = uint64_t(Le16(&img[0x0B])) * img[0x0D];
  // This byte is signed: a positive value counts clusters per record, a negative one is a power of
  // two in bytes. 0xF6 reads as -10 and gives 1 << 10 = 1024.
  const int8_t cpr = int8_t(img[0x40]);
  return {Le64(&img[0x30]) * cluster, cpr > 0 ? uint32_t(cpr * cluster) : uint32_t(1u << -cpr)};
}

// Offset of the first attribute of the given type in the record at rec (raw bytes).
size_t AttributeAt(const std::vector<uint8_t>& img, uint64_t rec, uint32_t type) {
  // The 16-bit field at offset 20 of a record says where its first attribute starts. The bound
  // keeps the reads of type and length, eight bytes together, inside the image.
  for (size_t pos = rec + ntfs::Le16(&img[rec + 20]); pos + 8 < img.size();) {
    const uint32_t t = ntfs::Le32(&img[pos]);
    if (t == type) return pos;
    // 0xFFFFFFFF ends the attributes of a record. A length of zero must stop the walk too, since
    // pos would no longer move.
    if (t == 0xFFFFFFFF || ntfs::Le32(&img[pos + 4]) == 0) break;
    pos += ntfs::Le32(&img[pos + 4]);
  }
  ADD_FAILURE() << "no attribute " << type;
  return 0;
}

// Callers name T because it decides how many bytes are overwritten. memcpy allows offsets that are
// not aligned for T; the bytes go out in the host's order, which matches the disk on a
// little-endian machine.
template <typename T>
void Put(std::vector<uint8_t>& img, size_t at, T v) {
  std::memcpy(&img[at], &v, sizeof v);
}

// Apply is a plain function pointer, so the lambdas in the table cannot capture and get the layout
// as an argument. The two flags say which query must still answer after the damage.
struct TDamage {
  const char* What;
  void (*Apply)(std::vector<uint8_t>& img, const TLayout& l);
  bool FreeSurvives;
  bool NameSurvives;
};

TEST(VolumeInfoDamaged, EveryDamageGivesNothingAndNoCrash) {
  const std::string img = MakeImage("damaged", "64M", "-L INTACT", false);
  if (img.empty()) GTEST_SKIP() << "mkntfs or ntfsinfo missing";
  const std::vector<uint8_t> good = ReadAll(img);
  Shell("rm -f " + img);
  ASSERT_EQ(good.size(), 64u << 20);
  const TLayout layout = LayoutOf(good);

  {
    // The undamaged image has to answer both queries first; otherwise an empty result further down
    // would prove nothing about the damage.
    TMemoryVolume whole(good);
    ASSERT_TRUE(CountNtfsFreeBytes(whole));
    ASSERT_EQ(ReadNtfsVolumeName(whole), "INTACT");
  }

  // Damage to record 6, the $Bitmap, must cost only the free space, and damage to record 3, which
  // holds the name, only the name. Damage to record 0 or to the way there costs both. A wrong
  // volume size leaves the name readable but makes the count meaningless.
  const TDamage cases[] = {
      {"empty volume", [](auto& b, auto&) { b.clear(); }, false, false},
      {"boot sector only", [](auto& b, auto&) { b.resize(512); }, false, false},
      {"no NTFS signature", [](auto& b, auto&) { b[3] = 'X'; }, false, false},
      {"$MFT placed beyond the volume", [](auto& b, auto&) { Put<uint64_t>(b, 0x30, 1ull << 40); }, false,
       false},
      {"record 0 not a FILE record", [](auto& b, auto& l) { b[l.RecordAt(0)] = 0; }, false, false},
      {"update sequence array outside the record",
       [](auto& b, auto& l) { Put<uint16_t>(b, l.RecordAt(0) + 4, 0xFFF0); }, false, false},
      {"cut inside the $MFT", [](auto& b, auto& l) { b.resize(l.RecordAt(3) + 100); }, false, false},
      {"volume shorter than its boot sector says", [](auto& b, auto&) { b.resize(b.size() / 2); }, false,
       true},
      {"boot sector claims more sectors", [](auto& b, auto&) { Put<uint64_t>(b, 0x28, 1ull << 40); }, false,
       true},
      {"record 6 not a FILE record", [](auto& b, auto& l) { b[l.RecordAt(6)] = 'X'; }, false, true},
      {"record 6 says it is another record",
       [](auto& b, auto& l) { Put<uint32_t>(b, l.RecordAt(6) + 44, 7); }, false, true},
      {"record 6 not in use", [](auto& b, auto& l) { b[l.RecordAt(6) + 22] = 0; }, false, true},
      {"$Bitmap shorter than the volume",
       [](auto& b, auto& l) { Put<uint64_t>(b, AttributeAt(b, l.RecordAt(6), 0x80) + 48, 8); }, false, true},
      {"$Bitmap runs past its attribute",
       [](auto& b, auto& l) {
         const size_t a = AttributeAt(b, l.RecordAt(6), 0x80);
         // Offset 32 of a non-resident attribute holds the distance from its start to the mapping
         // pairs.
         const size_t runs = a + ntfs::Le16(&b[a + 32]);
         b[runs] = 0x88;  // 8-byte length and offset: beyond the attribute's end
       },
       false, true},
      {"$Bitmap's clusters beyond the volume",
       [](auto& b, auto& l) {
         const size_t a = AttributeAt(b, l.RecordAt(6), 0x80);
         const size_t runs = a + ntfs::Le16(&b[a + 32]);
         // The low half of a run's first byte is the width of its length field, the high half that
         // of its cluster offset: 0x21 means one length byte followed by two offset bytes.
         const size_t lengthBytes = b[runs] & 0x0F, offsetBytes = b[runs] >> 4;
         // The largest positive start cluster of that width: far beyond the volume.
         std::memset(&b[runs + 1 + lengthBytes], 0xFF, offsetBytes);
         // The offset is signed and little-endian, so its last byte must be 0x7F to stay positive.
         // With two offset bytes, FF 7F is cluster 32,767, while 64 MiB in 4,096-byte clusters has
         // only 16,384.
         b[runs + lengthBytes + offsetBytes] = 0x7F;
       },
       false, true},
      {"attribute of record 6 longer than the record",
       [](auto& b, auto& l) { Put<uint32_t>(b, AttributeAt(b, l.RecordAt(6), 0x80) + 4, 0x7FFFFFF0); }, false,
       true},
      {"record 3 not a FILE record", [](auto& b, auto& l) { b[l.RecordAt(3) + 1] = 'X'; }, true, false},
      {"volume name longer than its attribute",
       [](auto& b, auto& l) { Put<uint32_t>(b, AttributeAt(b, l.RecordAt(3), 0x60) + 16, 0xFFFF); }, true,
       false},
      {"volume name of odd length",
       [](auto& b, auto& l) { Put<uint32_t>(b, AttributeAt(b, l.RecordAt(3), 0x60) + 16, 5); }, true, false},
  };
  for (const TDamage& d : cases) {
    SCOPED_TRACE(d.What);
    // Each case starts from a fresh copy, with offsets taken from the good image, so no damage
    // carries over into the next.
    std::vector<uint8_t> bytes = good;
    d.Apply(bytes, layout);
    TMemoryVolume volume(std::move(bytes));
    EXPECT_EQ(CountNtfsFreeBytes(volume).has_value(), d.FreeSurvives);
    if (d.NameSurvives) {
      EXPECT_EQ(ReadNtfsVolumeName(volume), "INTACT");
    } else {
      EXPECT_EQ(ReadNtfsVolumeName(volume), std::nullopt);
    }
  }
}

TEST(VolumeInfoDamaged, ReadErrorsAndUnusableDescriptorsGiveNothing) {
  const std::string img = MakeImage("readerror", "64M", "-L X", false);
  if (img.empty()) GTEST_SKIP() << "mkntfs or ntfsinfo missing";
  TMemoryVolume volume(ReadAll(img));
  Shell("rm -f " + img);
  // The whole tail of the volume fails: the $Bitmap's clusters cannot be read.
  volume.FailFrom = LayoutOf(volume.Bytes).RecordAt(16);
  // Record 6 lies before the failing range, so the query can still find the bitmap's runs and
  // meets the error when it reads the map itself.
  EXPECT_EQ(CountNtfsFreeBytes(volume), std::nullopt);

  EXPECT_EQ(CountNtfsFreeBytesOnDescriptor(-1), std::nullopt);
  EXPECT_EQ(ReadNtfsVolumeNameOnDescriptor(-1), std::nullopt);
  // /dev/null opens without error but delivers no bytes, which tests a valid descriptor with no
  // volume behind it.
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  EXPECT_EQ(CountNtfsFreeBytesOnDescriptor(null), std::nullopt);
  EXPECT_EQ(ReadNtfsVolumeNameOnDescriptor(null), std::nullopt);
  EXPECT_NE(fcntl(null, F_GETFD), -1);
  close(null);
}

// The drive list reaches these functions through its two seams, registered as at start.
TEST(VolumeInfoSeams, TheDriveListGetsFreeSpaceAndLabelOfAnNtfsDrive) {
  const std::string img = MakeImage("seams", "64M", "-L Archiv", true);
  if (img.empty()) GTEST_SKIP() << "mkntfs, ntfscp or ntfsinfo missing";
  namespace p = quarnel::platform;
  p::SetNtfsBitmapFreeSpaceCounter(CountNtfsFreeBytesOnDescriptor);
  p::SetNtfsVolumeNameReader(ReadNtfsVolumeNameOnDescriptor);
  // The mount line names the image file as the source device, so the drive can be opened as an
  // ordinary file and nothing has to be mounted.
  const p::TDriveTable table =
      p::TDriveTable::FromMountInfo("36 25 0:50 / /mnt/archiv rw - ntfs3 " + img + " rw\n", p::TDriveProbe());
  const p::TDrive* drive = table.Find("/mnt/archiv");
  ASSERT_TRUE(drive && drive->isNtfs);
  // Both start at 1 so that the zero expected for reservedBytes must have been written by the
  // call.
  uint64_t freeBytes = 1, reservedBytes = 1;
  EXPECT_TRUE(p::GetNtfsFreeAndReservedBytes(table, "/mnt/archiv", freeBytes, reservedBytes));
  EXPECT_EQ(freeBytes, NtfsinfoFreeBytes(img));
  EXPECT_EQ(reservedBytes, 0u);
  // The directory passed here is not created, so the label has to come from the registered reader.
  EXPECT_EQ(p::GetVolumeLabel(*drive, TempDir() + "/no-by-label"), "Archiv");
  // The seams are global to the process; empty functions keep later tests from reaching these
  // readers.
  p::SetNtfsBitmapFreeSpaceCounter({});
  p::SetNtfsVolumeNameReader({});
  Shell("rm -f " + img + " " + img + ".data");
}

// A $Bitmap in two pieces, the second in an extension record its attribute list names (a
// fragmented bitmap on a large volume), and a small one kept in the record itself.
TEST(VolumeInfoBuilt, BitmapSplitOverAnExtensionRecordOrResident) {
  const uint64_t mapBytes = 2500;
  auto image = [&](bool extensionPresent) {
    TImageBuilder b(512, 1024, 20000);  // 19,999 clusters: a 2,500-byte map in 5 clusters
    b.UpcaseLcn = 300;
    b.BitmapLcn = 600;
    // The list names the data attribute twice: from map cluster 0 in record 6 and from map cluster
    // 3 in record 20. The first piece carries the full size of 2,500 bytes, the second only its
    // runs.
    b.Record(6, TRecordBuilder(1024)
                    .StandardInfo(Ticks(40000), Ticks(40000), Ticks(40000), 6)
                    .AttributeList({{0x10, 6}, {0x30, 6}, {0x80, 6, 0}, {0x80, 20, 3}})
                    .FileName(5, u"$Bitmap", 3)
                    .NonResidentData(mapBytes, {{3, 600}})
                    .Build(6));
    if (extensionPresent)
      b.Record(20, TRecordBuilder(1024).Base(6).NonResidentData(0, {{2, 900}}, u"", 3).Build(20));
    // Volume cluster 900 is map cluster 3, so these bytes start at map byte 3 * 512 = 1536 and
    // mark clusters 12,288 to 13,087 as used.
    b.Data(900, std::vector<uint8_t>(100, 0xFF));  // 800 more clusters in use, in the second piece
    return b.Build();
  };
  TMemoryVolume split(image(true));
  EXPECT_EQ(CountNtfsFreeBytes(split), (19999u - 200 - 800) * 512);
  TMemoryVolume missing(image(false));
  EXPECT_EQ(CountNtfsFreeBytes(missing), std::nullopt) << "a map without its second piece counts nothing";

  // 255 full bytes cover 2,040 clusters and leave 4 for the last. Of 0x5A, binary 01011010, only
  // the low half 1010 counts there, so two clusters are in use and 2044 - 1020 - 2 = 1022 are
  // free.
  TImageBuilder small(4096, 1024, 2045);  // 2,044 clusters: the last map byte counts 4 bits
  small.Record(6, TRecordBuilder(1024)
                      .StandardInfo(Ticks(40000), Ticks(40000), Ticks(40000), 6)
                      .FileName(5, u"$Bitmap", 3)
                      .ResidentData(256)  // 0x5A: four clusters in use per byte, two in the cut last one
                      .Build(6));
  TMemoryVolume resident(small.Build());
  EXPECT_EQ(CountNtfsFreeBytes(resident), (2044u - 255 * 4 - 2) * 4096);
}

}  // namespace
