// A dump of a real image read back gives the records of the live read; its body is the $MFT.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "NtfsImageFixtures.h"
#include "engine/EngineError.h"

namespace quarnel::test {
namespace {

using engine::TNTFS_FILES;
using platform::Utf16ToUtf8;


// Bytes after the records: the 8-byte tag "VOLDATA2", 96 bytes of volume data and one drive
// letter.
constexpr size_t kTrailer = 105;

// Owns a path in /tmp for one scope: the constructor creates the file empty, the destructor
// removes it.
class TTempFile {
public:
  TTempFile() {
    char tmpl[] = "/tmp/quarnel-dump-XXXXXX.mft";
    // The 4 is the length of ".mft", which mkstemps must leave alone behind the X's. The
    // descriptor is closed at once because the file is later opened by its path.
    const int fd = mkstemps(tmpl, 4);
    if (fd >= 0) close(fd);
    FPath = tmpl;
  }
  ~TTempFile() { unlink(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, std::string_view bytes) {
  // The stream is a temporary, so it is flushed and closed before the function returns and the
  // file can be read straight away.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// A bad dump can show itself in two ways: WasError on the returned reader, or an EEngineError that
// leaves this function.
std::unique_ptr<TNTFS_FILES> ReadDump(const std::string& path) {
  engine::TSourceDescriptor d;
  d.Kind = engine::TSourceKind::Dump;
  d.Path = path;
  d.CaseInsensitive = true;
  auto reader = std::make_unique<TNTFS_FILES>(d);
  reader->ProcessMFTRecords(u"", u"", false, false, false);
  return reader;
}

// ntfscat hands the table out with every record's update sequence applied; the dump holds the
// records as they lie on disk. This applies the sequence the same way.
std::string FixedUp(std::string body, size_t recordSize) {
  // Steps through whole records; a shorter tail stays as it is, and so does a record without the
  // FILE signature.
  for (size_t r = 0; r + recordSize <= body.size(); r += recordSize) {
    char* rec = body.data() + r;
    if (std::memcmp(rec, "FILE", 4) != 0) continue;
    uint16_t usa = 0, count = 0;
    std::memcpy(&usa, rec + 4, 2);
    std::memcpy(&count, rec + 6, 2);
    // Entry 0 of the array is the sequence number itself, so the saved bytes start at entry 1. In
    // a 1024-byte record with count 3, entry 1 goes to bytes 510-511 and entry 2 to 1022-1023. The
    // other two conditions keep a damaged count or offset from reaching past the record.
    for (size_t i = 1; i < count && i * 512 <= recordSize && usa + 2 * i + 2 <= recordSize; ++i)
      std::memcpy(rec + i * 512 - 2, rec + usa + 2 * i, 2);
  }
  return body;
}

// Writes a dump of the image the way the dump command does: a reader opened for it alone.
std::string DumpImage(const std::string& image, const std::string& path, bool useExtents) {
  engine::TSourceDescriptor d;
  d.Kind = engine::TSourceKind::Volume;
  d.Path = image;
  d.CaseInsensitive = true;
  TNTFS_FILES writer(d);
  return writer.SaveDumpToFile(path, useExtents);
}

using TKey = std::tuple<std::u16string, uint64_t, bool, uint64_t, int64_t, int64_t, int64_t, int64_t, bool>;

// Every entry below the root, sorted; allocations divided by allocDivisor.
std::vector<TKey> Keys(const TNTFS_FILES& reader, int64_t allocDivisor = 1) {
  std::vector<TKey> keys;
  for (const TImageEntry& e : EngineEntries(reader)) {
    // The root is the entry with the empty path.
    if (e.Path.empty()) continue;
    keys.emplace_back(e.Path, e.RecNo, e.IsFolder, e.Size, e.Alloc / allocDivisor, e.CreatedMs, e.ModifiedMs,
                      e.AccessedMs, e.DoNotCount);
  }
  // CountDifferences relies on this order, since std::set_difference needs sorted input.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Both lists must be sorted, with the live read as a. An entry that differs in one field counts
// twice, once for each side. first names one example and stays untouched when the lists are equal.
size_t CountDifferences(const std::vector<TKey>& a, const std::vector<TKey>& b, std::string* first) {
  std::vector<TKey> onlyA, onlyB;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
  if (!onlyA.empty())
    *first = "live only: " + Utf16ToUtf8(std::get<0>(onlyA[0]));
  else if (!onlyB.empty())
    *first = "dump only: " + Utf16ToUtf8(std::get<0>(onlyB[0]));
  return onlyA.size() + onlyB.size();
}

class NtfsDumpRoundTrip : public ::testing::TestWithParam<TImageCase> {};

TEST_P(NtfsDumpRoundTrip, DumpReadsBackAsTheLiveRead) {
  READ_IMAGE_OR_SKIP(reader, GetParam().Name);
  std::string error;
  // The $MFT as ntfscat gives it, independent of the engine; its length also tells where the
  // trailer starts.
  const std::string mft = MftBytesOracle(imagePath, &error);
  ASSERT_FALSE(mft.empty()) << error;
  const auto live = Keys(*reader);

  // Both ways of finding the table's clusters must give the same file, so the same checks run on
  // each.
  for (const bool useExtents : {true, false}) {
    SCOPED_TRACE(useExtents ? "through the extents" : "through the $MFT's runs");
    TTempFile dump;
    ASSERT_EQ(DumpImage(imagePath, dump.Path(), useExtents), "");
    const std::string bytes = ReadAll(dump.Path());
    ASSERT_EQ(bytes.size(), mft.size() + kTrailer);
    const std::string body = bytes.substr(0, mft.size());
    // Compared inside EXPECT_TRUE, so a mismatch prints the short message and not the whole table.
    EXPECT_TRUE(FixedUp(body, 1024) == mft) << "the body is not the $MFT";
    // On disk the last two bytes of each 512-byte sector hold the sequence number. A body equal to
    // ntfscat's output would mean the dump had already replaced them.
    EXPECT_FALSE(body == mft) << "the body's records were fixed up";
    EXPECT_EQ(bytes.substr(mft.size(), 8), "VOLDATA2");
    EXPECT_EQ(bytes.back(), 'C');
    uint32_t cluster = 0, recordSize = 0;
    // Skips the 8-byte tag; within the volume data the cluster size lies at offset 44 and the
    // record size at 48.
    std::memcpy(&cluster, bytes.data() + mft.size() + 8 + 44, 4);
    std::memcpy(&recordSize, bytes.data() + mft.size() + 8 + 48, 4);
    EXPECT_EQ(cluster, GetParam().ClusterSize);
    EXPECT_EQ(recordSize, 1024u);

    auto back = ReadDump(dump.Path());
    ASSERT_FALSE(back->WasError) << Utf16ToUtf8(back->ErrorMEssage);
    EXPECT_EQ(back->NumMFTRecords, reader->NumMFTRecords);
    ASSERT_NE(back->MFTRoot, nullptr);
    // NTFS reserves record 5 for the root folder.
    EXPECT_EQ(back->MFTRoot->RecNo, 5u);
    std::string first;
    EXPECT_EQ(CountDifferences(live, Keys(*back), &first), 0u) << first;
  }
}

// Without a trailer the record and cluster sizes are assumed (1024, 4096); with the older
// 103-byte trailer the volume data is read but the letter stays C.
TEST_P(NtfsDumpRoundTrip, OlderTrailerAndNoTrailerReadWithDefaults) {
  READ_IMAGE_OR_SKIP(reader, GetParam().Name);
  const auto live = Keys(*reader);
  TTempFile dump;
  ASSERT_EQ(DumpImage(imagePath, dump.Path(), true), "");
  const std::string bytes = ReadAll(dump.Path());
  ASSERT_GT(bytes.size(), kTrailer);
  const std::string body = bytes.substr(0, bytes.size() - kTrailer);

  struct TCase {
    const char* What;
    std::string File;
    // How many times larger the live allocations are than those of a reader that assumes 4096-byte
    // clusters: 16 for an image with 65536. The division needs images with clusters of at least
    // 4096 bytes, or the divisor becomes 0.
    int64_t AllocDivisor;
  };
  // The older trailer is put together from the new one: a 7-byte tag and the same 96 bytes,
  // leaving out the final letter, 103 in all.
  const TCase cases[] = {
      {"no trailer", body, GetParam().ClusterSize / 4096},
      {"VOLDATA trailer", body + "VOLDATA" + bytes.substr(body.size() + 8, 96), 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTempFile f;
    WriteAll(f.Path(), c.File);
    auto back = ReadDump(f.Path());
    ASSERT_FALSE(back->WasError) << Utf16ToUtf8(back->ErrorMEssage);
    // The body's length alone gives this number, at 1024 bytes a record.
    EXPECT_EQ(back->NumMFTRecords, int64_t(body.size() / 1024));
    EXPECT_EQ(back->FDriveLetter, u'C');
    std::string first;
    EXPECT_EQ(CountDifferences(Keys(*reader, c.AllocDivisor), Keys(*back), &first), 0u) << first;
  }
}

// A dump cut inside its records reads what is whole or fails clearly; never more records.
TEST_P(NtfsDumpRoundTrip, TruncatedDumpGivesAClearErrorOrWholeRecords) {
  READ_IMAGE_OR_SKIP(reader, GetParam().Name);
  TTempFile dump;
  ASSERT_EQ(DumpImage(imagePath, dump.Path(), true), "");
  const std::string bytes = ReadAll(dump.Path());
  const size_t body = bytes.size() - kTrailer;
  // Keep the trailer, so the promised length exceeds what is there.
  const std::string cut = bytes.substr(0, body / 2 + 300) + bytes.substr(body);
  TTempFile f;
  WriteAll(f.Path(), cut);
  std::unique_ptr<TNTFS_FILES> back;
  // Both ways of failing are accepted: an exception ends the test here, while WasError must come
  // with a message.
  try {
    back = ReadDump(f.Path());
  } catch (const engine::EEngineError& e) {
    SUCCEED() << e.what();
    return;
  }
  if (back->WasError) {
    EXPECT_FALSE(back->ErrorMEssage.empty());
  } else {
    ADD_FAILURE() << "a dump shorter than its trailer promises read without an error";
  }
  // Starts below record 0, so a reader that lists nothing passes the check.
  int64_t highest = -1;
  for (const auto* r : back->FFileList)
    if (r) highest = std::max<int64_t>(highest, int64_t(r->RecNo));
  // The division drops the partial record: with 128 whole records the highest number allowed is
  // 127.
  EXPECT_LT(highest, int64_t((body / 2 + 300) / 1024));
}

// The image's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Images, NtfsDumpRoundTrip, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quarnel::test
