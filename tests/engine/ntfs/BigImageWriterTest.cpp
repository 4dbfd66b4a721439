// The benchmark's image writer makes a valid volume: ntfs-3g and fsntfsinfo list what the
// reader reads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "NtfsImageFixtures.h"

namespace quarnel::test {
namespace {

TEST(BigImageWriter, ReaderFindsEveryRecordUnderTheRoot) {
  const std::string writer = std::string(QUARNEL_BINARY_DIR) + "/tools/make-big-ntfs";
  if (!std::filesystem::exists(writer)) GTEST_SKIP() << writer << " is not built";
  char tmpl[] = "/tmp/quarnel-big-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string image = std::string(tmpl) + "/big.img";
  constexpr int64_t kRecords = 3000;
  const int rc = RunProgram({writer, image, std::to_string(kRecords)});
  if (rc != 0) std::filesystem::remove_all(tmpl);
  ASSERT_EQ(rc, 0);

  std::string out;
  EXPECT_EQ(RunProgram({"ntfsinfo", "-i", "0", image}, &out), 0);
  EXPECT_NE(out.find("Data size:\t\t " + std::to_string(kRecords * 1024) + " "), std::string::npos) << out;

  std::string error;
  const auto body = BodyfileOracle(image, &error);
  EXPECT_FALSE(body.empty()) << error;
  // The mounted view needs FUSE, as the fixture images do.
  const bool canMount = FixtureImages().Available;
  const auto mounted = canMount ? Ntfs3gOracle(image, &error) : std::vector<TImageEntry>{};
  EXPECT_TRUE(!canMount || !mounted.empty()) << error;
  auto reader = ReadImage(image, &error);
  std::filesystem::remove_all(tmpl);
  ASSERT_NE(reader, nullptr) << error;
  ASSERT_FALSE(reader->WasError) << platform::Utf16ToUtf8(reader->ErrorMEssage);
  EXPECT_EQ(reader->NumMFTRecords, kRecords);
  const auto entries = EngineEntries(*reader);
  size_t folders = 0, links = 0;
  uint64_t largest = 0;
  for (const TImageEntry& e : entries) {
    EXPECT_FALSE(e.Path.starts_with(u"?orphan/")) << platform::Utf16ToUtf8(e.Path);
    if (e.IsFolder) ++folders;
    if (e.DoNotCount) ++links;
    largest = std::max<uint64_t>(largest, uint64_t(e.Alloc));
  }
  // Records 27 on: three levels of three folders and the files below them (see the tool).
  EXPECT_GE(entries.size(), size_t(kRecords - 27));
  EXPECT_EQ(folders, 3u + 9u + 27u + 1u /* the root */ + 1u /* $Extend */);
  EXPECT_GT(links, 0u);
  EXPECT_EQ(largest, 6ULL << 30);  // a file over 4 GiB of clusters

  for (const auto* oracle : {&body, &mounted}) {
    if (oracle->empty()) continue;
    const auto diffs = CompareWithOracle(entries, *oracle, oracle == &mounted);
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << JoinDifferences(diffs);
  }
}

}  // namespace
}  // namespace quarnel::test
