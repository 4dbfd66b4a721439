#pragma once
// Real NTFS images made by tools/make-ntfs-images.sh and what independent readers say about
// them: fsntfsinfo's bodyfile, ntfs-3g's mounted view and ntfscat's copy of the $MFT.
//
// The images are made once per build tree (a cache folder keyed by the script's content,
// guarded by a lock, since ctest runs every test in its own process) and reused by every
// test process.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "platform/text/Utf.h"

namespace quarnel::test {

// Where the images are, or why there are none (no FUSE, no ntfs-3g, mount refused).
struct TFixtureImages {
  bool Available = false;
  std::string SkipReason;
  std::string Dir;
  std::string Path(const std::string& image) const { return Dir + "/" + image + ".img"; }
};
const TFixtureImages& FixtureImages();

// Runs argv (no shell); stdout into *out when given. The exit status, or -1 when it could not
// be started or was killed.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

// One name of a file or folder as a reader reports it. Times are milliseconds since
// 1970-01-01 UTC (floor), 100 ns units cut.
struct TImageEntry {
  std::u16string Path;  // relative to the root, "/" between names; "" for the root
  uint64_t RecNo = 0;
  bool IsFolder = false;
  uint64_t Size = 0;   // unnamed data
  int64_t Alloc = -1;  // clusters of all data streams, in bytes; -1: not known
  int64_t CreatedMs = 0;
  int64_t ModifiedMs = 0;
  int64_t AccessedMs = 0;
  bool NameReliable = true;  // false where the oracle is known to mangle the last name
  bool DoNotCount = false;   // engine: an extra hard-link name
};

// fsntfsinfo -H -B: every path of the volume with record number, size and the times of
// $STANDARD_INFORMATION; streams and $FILE_NAME lines left out. Empty with *error on failure.
std::vector<TImageEntry> BodyfileOracle(const std::string& image, std::string* error);

// The image mounted read-only with ntfs-3g and walked: st_ino is the record number, st_size the
// unnamed data's size; allocations from st_blocks of the unnamed data and of every stream.
std::vector<TImageEntry> Ntfs3gOracle(const std::string& image, std::string* error);

// ntfscat -f -i 0: the bytes of the $MFT's unnamed data.
std::string MftBytesOracle(const std::string& image, std::string* error);

// The reader's records in use, with paths built up the parent chain. Records whose chain
// does not reach the root get a path starting with "?orphan/".
std::vector<TImageEntry> EngineEntries(const engine::TNTFS_FILES& reader);

// A volume reader on an image, read through; null with *error when it cannot be opened.
std::unique_ptr<engine::TNTFS_FILES> ReadImage(const std::string& image, std::string* error);

// Milliseconds since 1970 of a reader date.
int64_t DateTimeToUnixMs(double d);

// Number of names in a relative path ("" has 0).
int PathDepth(const std::u16string& path);

// A read keeps a record only when the root is among its first 256 ancestors.
constexpr int kMaxDepth = 256;

// A path in quotes, as UTF-8, for messages.
std::string Show(const std::u16string& path);
// System files ("$MFT", "$Extend/...") are left out of comparisons: the mounted view hides them.
bool IsSystemPath(const std::u16string& path);

// Differences between the reader's entries and an oracle's, one line each: entries missing on
// either side (the oracle's deeper than kMaxDepth left out), record numbers, folder flags,
// sizes of files, allocations when compareAlloc and the oracle knows them, and the three times
// (1 ms apart at most).
std::vector<std::string> CompareWithOracle(const std::vector<TImageEntry>& engine,
                                           const std::vector<TImageEntry>& oracle, bool compareAlloc);
// The first 40 differences, one per line.
std::string JoinDifferences(const std::vector<std::string>& lines);

// The fixture images the read and dump tests run over, with their cluster sizes.
struct TImageCase {
  const char* Name;
  uint32_t ClusterSize;
};
inline void PrintTo(const TImageCase& c, std::ostream* os) { *os << c.Name; }
inline constexpr TImageCase kImages[] = {{"main", 4096}, {"frag", 4096}, {"c64k", 65536}, {"c256k", 262144}};

}  // namespace quarnel::test

// Reads a fixture image; skips the test when there are no images here (no FUSE).
#define READ_IMAGE_OR_SKIP(reader, imageName)                                                             \
  const quarnel::test::TFixtureImages& images = quarnel::test::FixtureImages();                           \
  if (!images.Available) GTEST_SKIP() << images.SkipReason;                                               \
  const std::string imagePath = images.Path(imageName);                                                   \
  std::string openError;                                                                                  \
  std::unique_ptr<quarnel::engine::TNTFS_FILES> reader = quarnel::test::ReadImage(imagePath, &openError); \
  ASSERT_NE(reader, nullptr) << openError;                                                                \
  ASSERT_FALSE(reader->WasError) << quarnel::platform::Utf16ToUtf8(reader->ErrorMEssage);
