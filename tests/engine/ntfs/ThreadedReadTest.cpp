// The table read with parse threads beside the decoding thread: the same records, in the
// same order, the same errors and a consistent result on cancel as the read on one thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryReader.h"
#include "RecordBuilder.h"
#include "engine/TNTFS_FILES.h"
#include "platform/text/Utf.h"
#include "platform/volume/TMemoryVolume.h"

using namespace quarnel::engine;
using namespace quarnel::test;
using quarnel::platform::TMemoryVolume;
using quarnel::platform::Utf16ToUtf8;
using quarnel::platform::Utf8ToUtf16;

namespace {

constexpr uint64_t kRef = uint64_t(1) << 48;
constexpr uint64_t kRecords = 16384;  // 64 batches: more than a ring with few parse threads holds

std::u16string Name(const char* prefix, uint64_t n) { return Utf8ToUtf16(prefix + std::to_string(n)); }

TRecordBuilder File(const TImageBuilder& img, uint64_t parent, const std::u16string& name, size_t size = 10) {
  return TRecordBuilder(img.R)
      .StandardInfo(Ticks(45000), Ticks(45001), Ticks(45002), 0x20)
      .FileName(parent, name)
      .ResidentData(size);
}

// Everything that depends on record order, all through the table: files before their
// folder (placeholders), second names, extension records before (deferred) and after
// their base, records not in use, garbage, and a table in two pieces.
TImageBuilder MixedImage(uint64_t records = kRecords) {
  const uint64_t end = 3000 + records / 4;  // past the table's second piece
  TImageBuilder img(4096, 1024, end + 300);
  img.MftExtents({{1024, 16}, {records / 4 - 1024, 3000}});
  img.UpcaseLcn = end + 50;
  img.BitmapLcn = end + 150;
  for (uint64_t n = 24; n < records; ++n) {
    if (n % 64 == 0) {
      // Folders hang under an earlier folder; the files before them wait in a placeholder.
      // Some names are longer than a string holds in place, as on volumes in use.
      const uint64_t parent = n < 1024 ? 5 : n - 960;
      const std::u16string name =
          n % 192 == 128 ? Name("a-folder-name-as-long-as-names-get-on-a-volume-in-use-", n) : Name("d", n);
      img.Record(n,
                 TRecordBuilder(img.R).Folder().StandardInfo(1, 2, 3, 0x10).FileName(parent, name).Build(n));
    } else if (n % 50 == 3) {
      img.Record(n, File(img, 5, Name("unused", n)).Flags(0).Build(n));
    } else if (n % 333 == 7) {
      std::vector<uint8_t> junk(img.R);
      for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t((n + i) * 7919 % 251);
      if (n % 2) std::memcpy(junk.data(), "FILE", 4);
      img.Record(n, junk);
    } else {
      TRecordBuilder f = File(img, n - n % 64 + 64 < records ? n - n % 64 + 64 : 5, Name("f", n), n % 400);
      if (n % 7 == 0)
        f.FileName(5, n % 21 == 0 ? Name("a-second-name-longer-than-the-first-link", n) : Name("link", n));
      img.Record(n, f.Build(n));
    }
  }
  // Split files: data in an extension before the base (deferred) and one after it.
  for (uint64_t b = 200; b + 1 < records; b += 997) {
    if (b % 64 == 0 || (b + 1) % 64 == 0 || (b - 1) % 64 == 0) continue;
    img.Record(b - 1,
               TRecordBuilder(img.R).Base(b | kRef).NonResidentData(0, {{3, 300}}, u"", 10).Build(b - 1));
    img.Record(b, TRecordBuilder(img.R)
                      .StandardInfo(1, 1, 1, 0)
                      .AttributeList({{0x30, b | kRef}, {0x80, (b + 1) | kRef}, {0x80, (b - 1) | kRef, 10}})
                      .FileName(5, Name("split", b))
                      .Build(b));
    img.Record(b + 1, TRecordBuilder(img.R)
                          .Base(b | kRef)
                          .NonResidentData(50000, {{10, 200}})
                          .FileName(64, Name("split-link", b))
                          .Build(b + 1));
  }
  // What orphan removal takes away: a chain of folders too deep, a cycle, a parent beyond
  // the table; and what it keeps: the chain down to the deepest allowed folder.
  for (uint64_t d = 0; d < 260; ++d) {
    const uint64_t n = 15000 + d;
    img.Record(n, TRecordBuilder(img.R).Folder().FileName(d == 0 ? 5 : n - 1, Name("deep", d + 1)).Build(n));
  }
  img.Record(15280, TRecordBuilder(img.R).Folder().FileName(15281, u"cycle-a").Build(15280));
  img.Record(15281, TRecordBuilder(img.R).Folder().FileName(15280, u"cycle-b").Build(15281));
  img.Record(15282, File(img, 15280, u"in-the-cycle").Build(15282));
  img.Record(15283, File(img, 1u << 30, u"beyond-the-table").Build(15283));
  return img;
}

std::vector<uint8_t> DumpOf(const std::vector<uint8_t>& image) {
  auto writer = OpenInMemory(image, TSourceKind::Volume, false);
  std::ostringstream out;
  EXPECT_EQ(writer->SaveFileToStream(*writer->GetMFTRecord(), out, true), "");
  const std::string dump = out.str();
  return {dump.begin(), dump.end()};
}

// Every record in list order: what the read stored, where, and with what.
std::vector<std::string> Records(const TNTFS_FILES& r) {
  std::vector<std::string> out;
  for (PMFT_RECORD p : r.FFileList) {
    if (!p) {
      out.push_back("-");
      continue;
    }
    out.push_back(std::to_string(p->RecNo) + " " + Utf16ToUtf8(GetRecordPath(*p)) + " " +
                  std::to_string(p->FileSize) + " " + std::to_string(p->AllocSize) + " " +
                  std::to_string(p->TotDataRunClusters) + " " + std::to_string(p->DoNotCountFlag) + " " +
                  std::to_string(p->FileRecFlags) + (p->SortNameIndex ? " scratch-left" : ""));
  }
  return out;
}

struct TResult {
  bool WasError;
  std::string Error;
  std::vector<std::string> Records;
  uint64_t Root;
};

TResult Read(const std::vector<uint8_t>& bytes, TSourceKind kind, bool byNumber, int parsers,
             uint64_t failFrom = UINT64_MAX) {
  TMemoryVolume* volume = nullptr;
  auto r = OpenInMemory(bytes, kind, byNumber, &volume);
  volume->FailFrom = failFrom;
  volume->FailTo = failFrom == UINT64_MAX ? UINT64_MAX : failFrom + 1024;
  r->FMFTParseThreads = parsers;
  r->ProcessMFTRecords(u"", u"", false, false, false);
  return {r->WasError, Utf16ToUtf8(r->ErrorMEssage), Records(*r), r->MFTRoot ? r->MFTRoot->RecNo : ~0ull};
}

}  // namespace

TEST(ThreadedRead, ParseThreadsGiveTheRecordsOfTheOneThreadRead) {
  const std::vector<uint8_t> image = MixedImage().Build();
  const std::vector<uint8_t> dump = DumpOf(image);
  struct TCase {
    const char* Name;
    TSourceKind Kind;
    bool ByNumber;
    int Parsers;
  };
  const TCase cases[] = {
      {"volume, 1 parse thread", TSourceKind::Volume, false, 1},
      {"volume, 3 parse threads", TSourceKind::Volume, false, 3},
      {"volume, 6 parse threads", TSourceKind::Volume, false, 6},
      {"volume by number, 3 parse threads", TSourceKind::Volume, true, 3},
      {"dump, 1 parse thread", TSourceKind::Dump, false, 1},
      {"dump, 4 parse threads", TSourceKind::Dump, false, 4},
  };
  const TResult volumeAlone = Read(image, TSourceKind::Volume, false, 0);
  const TResult dumpAlone = Read(dump, TSourceKind::Dump, false, 0);
  ASSERT_FALSE(volumeAlone.WasError) << volumeAlone.Error;
  ASSERT_FALSE(dumpAlone.WasError) << dumpAlone.Error;
  ASSERT_EQ(volumeAlone.Root, 5u);
  // The fixture holds what it should: placeholders filled, merged extensions, second names.
  ASSERT_GT(volumeAlone.Records.size(), size_t(kRecords) * 9 / 10);
  const auto has = [&](const std::string& part) {
    return std::any_of(volumeAlone.Records.begin(), volumeAlone.Records.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("/images/vol.img/split1197 50000 53248 13 0"));
  EXPECT_TRUE(has("/images/vol.img/d64/split-link1197 "));
  EXPECT_TRUE(has("/images/vol.img/d192/d1152/d2112/f2049 "));
  EXPECT_TRUE(has("/images/vol.img/link2051 "));
  EXPECT_FALSE(has("unused"));
  EXPECT_TRUE(has("/deep256 "));
  EXPECT_FALSE(has("/deep257 "));
  EXPECT_FALSE(has("cycle"));
  EXPECT_FALSE(has("beyond-the-table"));
  EXPECT_FALSE(has("scratch-left"));  // the orphan pass's memory in the folders is cleared
  for (const TCase& c : cases) {
    const TResult& alone = c.Kind == TSourceKind::Dump ? dumpAlone : volumeAlone;
    const TResult got = Read(c.Kind == TSourceKind::Dump ? dump : image, c.Kind, c.ByNumber, c.Parsers);
    EXPECT_FALSE(got.WasError) << c.Name << ": " << got.Error;
    EXPECT_EQ(got.Root, 5u) << c.Name;
    EXPECT_EQ(got.Records, alone.Records) << c.Name;
  }
}

TEST(ThreadedRead, ShortReadsKeepTheirErrorsWithParseThreads) {
  const std::vector<uint8_t> image = MixedImage().Build();
  const std::vector<uint8_t> dump = DumpOf(image);
  // One bad record inside the second piece of the table, and one inside the dump's body.
  const uint64_t badRecord = 9000;
  const uint64_t volumeByte = 3000 * 4096 + (badRecord - 4096) * 1024 + 100;
  const uint64_t dumpByte = badRecord * 1024 + 100;
  struct TCase {
    const char* Name;
    TSourceKind Kind;
    uint64_t FailFrom;
    std::string Error;
  };
  const TCase cases[] = {
      {"volume", TSourceKind::Volume, volumeByte,
       "Could not read the master file table at byte " + std::to_string(volumeByte) + " (record 9000)"},
      {"dump", TSourceKind::Dump, dumpByte, "Did not read correct number of bytes (record 9000)"},
  };
  for (const TCase& c : cases) {
    const auto& bytes = c.Kind == TSourceKind::Dump ? dump : image;
    const TResult alone = Read(bytes, c.Kind, false, 0, c.FailFrom);
    EXPECT_TRUE(alone.WasError) << c.Name;
    EXPECT_EQ(alone.Error.rfind(c.Error, 0), 0u) << c.Name << ": " << alone.Error;
    for (int parsers : {1, 4}) {
      const TResult got = Read(bytes, c.Kind, false, parsers, c.FailFrom);
      EXPECT_EQ(got.Error, alone.Error) << c.Name << ", " << parsers;
      EXPECT_EQ(got.Records, alone.Records) << c.Name << ", " << parsers;
    }
    // The records before the bad one were kept; the rest of its batch is not taken from
    // what the buffer held before.
    std::set<std::string> leaves;
    for (const std::string& s : alone.Records) {
      const size_t end = s.find(' ', s.find(' ') + 1);
      const size_t slash = s.find_last_of("/\\", end);
      if (end != std::string::npos && slash != std::string::npos)
        leaves.insert(s.substr(slash + 1, end - slash - 1));
    }
    EXPECT_TRUE(leaves.count("f8958")) << c.Name;  // under d8960, before the bad record
    EXPECT_FALSE(leaves.count("d9024")) << c.Name;
    for (uint64_t n = badRecord; n < badRecord + 216; ++n)
      EXPECT_FALSE(leaves.count("f" + std::to_string(n))) << c.Name << " " << n;
    EXPECT_EQ(leaves.count("f9300"), c.Kind == TSourceKind::Volume ? 1u : 0u) << c.Name;
  }
}

TEST(ThreadedRead, CancelWithParseThreadsLeavesARootedTree) {
  const std::vector<uint8_t> image = MixedImage().Build();
  for (int parsers : {0, 1, 4}) {
    auto r = OpenInMemory(image, TSourceKind::Volume, false);
    r->FMFTParseThreads = parsers;
    r->OnProgress = [&](int, int percent, int64_t, int64_t) {
      if (percent > 0 && percent < 100) r->CancelProcess();
    };
    r->ProcessMFTRecords(u"", u"", false, false, false);
    EXPECT_FALSE(r->WasError) << parsers;
    ASSERT_TRUE(r->MFTRoot) << parsers;
    EXPECT_EQ(r->MFTRoot->RecNo, 5u);
    size_t n = 0;
    uint64_t highest = 0;
    for (PMFT_RECORD p : r->FFileList) {
      if (!p || p == r->MFTRoot) continue;
      ++n;
      highest = std::max(highest, p->RecNo);
      const TMFT_RECORD* a = p;
      while (a->ParentMFTRec) a = a->ParentMFTRec;
      EXPECT_EQ(a, r->MFTRoot) << parsers;
    }
    EXPECT_GT(n, 0u) << parsers;
    EXPECT_LT(highest, kRecords - 1000) << parsers;  // stopped well before the end
  }
}

TEST(ThreadedRead, ALargeTableThroughFewSlotsGivesTheSameRecords) {
  // Four times the batches the parse threads' ring and hand-over queue hold: the scan
  // thread and the parse threads all wait for the decoding thread to free room, and
  // sleeping parse threads are woken one by another.
  const std::vector<uint8_t> image = MixedImage(4 * kRecords).Build();
  const std::vector<uint8_t> dump = DumpOf(image);
  struct TCase {
    TSourceKind Kind;
    int Parsers;
  };
  for (const TCase c :
       {TCase{TSourceKind::Volume, 1}, TCase{TSourceKind::Volume, 8}, TCase{TSourceKind::Dump, 8}}) {
    const std::vector<uint8_t>& bytes = c.Kind == TSourceKind::Dump ? dump : image;
    const TResult alone = Read(bytes, c.Kind, false, 0);
    ASSERT_FALSE(alone.WasError) << alone.Error;
    ASSERT_GT(alone.Records.size(), size_t(4 * kRecords) * 9 / 10);
    const TResult got = Read(bytes, c.Kind, false, c.Parsers);
    EXPECT_FALSE(got.WasError) << got.Error;
    EXPECT_EQ(got.Records, alone.Records) << c.Parsers << " parse threads";
  }
}
