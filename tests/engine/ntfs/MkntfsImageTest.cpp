// Reads of real NTFS images made by mkntfs (files added with ntfscp, no mount needed):
// the format as another implementation writes it. Skipped where ntfs-3g's tools are missing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "platform/text/Utf.h"

using namespace quarnel::engine;

namespace {

// The braces group the command, so the redirection covers each part of a chain such as "a && b"
// and not just the last. True means the shell ended with exit code 0.
bool Shell(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// An image with a few files; empty when the tools are missing.
std::string MakeImage(const std::string& name, const std::string& mkntfsOptions) {
  if (!Shell("command -v mkntfs") || !Shell("command -v ntfscp")) return {};
  // The process id in the directory name keeps test processes that run at the same time off each
  // other's images.
  const std::string dir = testing::TempDir() + "/quarnel-mkntfs-" + std::to_string(getpid());
  if (!Shell("mkdir -p " + dir)) return {};
  const std::string img = dir + "/" + name;
  const std::string data = dir + "/quarnel-mkntfs-data.bin";
  {
    // The enclosing block closes the stream, which flushes it; ntfscp would otherwise copy a file
    // still missing its buffered tail.
    std::ofstream out(data, std::ios::binary);
    for (int i = 0; i < 300000; ++i) out.put(char(i % 251));
  }
  // The image starts again as 64 MiB of zeros, and -F lets mkntfs format a regular file instead of
  // a block device. A failure in any step here also returns an empty path, which the tests take as
  // a reason to skip.
  if (!Shell("rm -f " + img + " && truncate -s 64M " + img + " && mkntfs -F -Q -q " + mkntfsOptions + " " +
             img) ||
      !Shell("ntfscp -q " + img + " " + data + " big.bin") ||
      !Shell("ntfscp -q " + img + " /etc/hostname small.txt"))
    return {};
  return img;
}

// Keyed by path, so two reads compare equal whatever order their records come in. Empty slots of
// FFileList are passed over, and of two records with one path the later wins.
std::map<std::string, std::pair<uint64_t, uint64_t>> Listing(TNTFS_FILES& r) {
  std::map<std::string, std::pair<uint64_t, uint64_t>> out;
  for (PMFT_RECORD p : r.FFileList)
    if (p) out[quarnel::platform::Utf16ToUtf8(GetRecordPath(*p))] = {p->FileSize, p->AllocSize};
  return out;
}

// RootName becomes the prefix of the paths, which is why the tests look up "/mnt/vol/big.bin". A
// reader comes back even when the read failed, with WasError set.
std::unique_ptr<TNTFS_FILES> Read(const std::string& path, TSourceKind kind, bool byNumber = false) {
  TSourceDescriptor d;
  d.Kind = kind;
  d.Path = path;
  d.RootName = u"/mnt/vol";
  d.ForceRecordRead = byNumber;
  auto r = std::make_unique<TNTFS_FILES>(d);
  r->ProcessMFTRecords(u"", u"", false, false, false);
  return r;
}

}  // namespace

TEST(MkntfsImage, LiveReadByNumberAndDumpAgree) {
  // UpcaseTable is global; this copy is put back after the loop for tests that run later in the
  // process.
  const auto saved = UpcaseTable;
  // The cluster sizes lie on both sides of the 1024-byte record: with 65536 many records share a
  // cluster, with 512 one record takes two. The empty string leaves the choice to mkntfs.
  for (const char* options : {"", "-c 65536", "-c 1024", "-c 512"}) {
    const std::string img = MakeImage("quarnel-mkntfs.img", options);
    if (img.empty()) GTEST_SKIP() << "mkntfs or ntfscp missing";
    auto live = Read(img, TSourceKind::Volume);
    ASSERT_FALSE(live->WasError) << options << quarnel::platform::Utf16ToUtf8(live->ErrorMEssage);
    const auto l = Listing(*live);
    const uint64_t C = live->FVolData.BytesPerCluster;
    EXPECT_EQ(l.at("/mnt/vol/big.bin").first, 300000u) << options;
    // Rounds up to whole clusters: with C = 4096, 304095 / 4096 = 74 clusters, or 303104 bytes;
    // with C = 65536 it is 5 clusters, or 327680.
    EXPECT_EQ(l.at("/mnt/vol/big.bin").second, (300000 + C - 1) / C * C) << options;
    // One two-byte entry for each of the 65536 UTF-16 code units.
    EXPECT_EQ(l.at("/mnt/vol/$UpCase").first, 131072u) << options;
    EXPECT_TRUE(l.count("/mnt/vol/$Extend/$Quota")) << options;
    EXPECT_TRUE(l.count("/mnt/vol/small.txt")) << options;
    EXPECT_GT(live->FVolData.FreeClusters, 0) << options;
    EXPECT_LT(live->FVolData.FreeClusters, live->FVolData.TotalClusters) << options;

    EXPECT_EQ(Listing(*Read(img, TSourceKind::Volume, true)), l) << options;

    TSourceDescriptor d;
    d.Kind = TSourceKind::Volume;
    d.Path = img;
    TNTFS_FILES writer(d);
    const std::string dump = img + ".mft";
    ASSERT_EQ(writer.SaveDumpToFile(dump, true), "") << options;
    auto back = Read(dump, TSourceKind::Dump);
    EXPECT_FALSE(back->WasError) << options;
    EXPECT_EQ(Listing(*back), l) << options;
    std::remove(dump.c_str());
    std::remove(img.c_str());
  }
  UpcaseTable = saved;
}

TEST(MkntfsImage, FileWith41NamesCountsItsAllocationOnce) {
  // Forty links overflow the base record: the names spread over extension records and the
  // attribute list becomes non-resident. Written through an ntfs-3g mount (FUSE).
  const std::string img = MakeImage("quarnel-links.img", "");
  if (img.empty()) GTEST_SKIP() << "mkntfs or ntfscp missing";
  const std::string mnt = img + ".mnt";
  if (!Shell("command -v ntfs-3g") || !Shell("mkdir -p " + mnt) || !Shell("ntfs-3g " + img + " " + mnt))
    GTEST_SKIP() << "cannot mount with ntfs-3g here";
  bool made = Shell("mkdir " + mnt + "/a " + mnt + "/b && head -c 100000 /dev/zero > " + mnt + "/a/f.bin");
  // The loop stops at the first failed link but asserts nothing yet: a failed ASSERT returns at
  // once and would leave the volume mounted.
  for (int i = 1; made && i <= 40; ++i)
    made = Shell("ln " + mnt + "/a/f.bin " + mnt + "/b/link-with-a-long-name-number-" + std::to_string(i) +
                 ".bin");
  // ntfs-3g writes the volume back as it exits, which can be after umount returns.
  Shell("umount " + mnt + " && for i in $(seq 100); do fuser -s " + img + " || break; sleep 0.1; done");
  ASSERT_TRUE(made);
  auto r = Read(img, TSourceKind::Volume);
  ASSERT_FALSE(r->WasError);
  int names = 0, counted = 0;
  uint64_t recNo = 0;
  for (PMFT_RECORD p : r->FFileList) {
    if (!p || (p->Name() != u"f.bin" && !p->Name().starts_with(u"link-with"))) continue;
    ++names;
    if (!p->DoNotCountFlag) ++counted;
    EXPECT_EQ(p->FileSize, 100000u) << quarnel::platform::Utf16ToUtf8(GetRecordPath(*p)) << " " << p->RecNo;
    // 100000 bytes need 25 clusters of 4096, which is 102400. Each of the names reports the full
    // allocation.
    EXPECT_EQ(p->AllocSize, 102400u);
    // 0 can stand for "not set yet" because record 0 is the $MFT itself, never a user's file.
    if (recNo == 0) recNo = p->RecNo;
    EXPECT_EQ(p->RecNo, recNo);
  }
  EXPECT_EQ(names, 41);
  // A total over entries without DoNotCountFlag thus gets 102400 bytes for this file, not 41 times
  // as much.
  EXPECT_EQ(counted, 1);
  std::remove(img.c_str());
}
