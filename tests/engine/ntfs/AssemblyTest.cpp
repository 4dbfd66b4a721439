// The assembly's short way for plain file records against the general one: the same lists,
// parents, placeholders and number slots, record by record.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordBuilder.h"
#include "engine/TNTFS_FILES.h"
#include "platform/volume/TMemoryVolume.h"

using namespace quarnel::engine;

namespace {

// Record numbers 0 to 199 lie inside the table. The rows with record 250 and parent 5000 are
// chosen to fall outside it.
constexpr int64_t kLimit = 200;  // records of the table

// A reader (of an empty volume) whose lists the test can read, ready for a table of kLimit
// records.
struct TAssembly : TNTFS_FILES {
  // Nothing here reads the image's records, so the lists hold only what a test adds.
  // PrepareMFTLists comes first because ExpectSame indexes FNumberSlots for each number below
  // kLimit.
  TAssembly()
      : TNTFS_FILES(Volume(), std::make_unique<quarnel::platform::TMemoryVolume>(
                                  quarnel::test::TImageBuilder().Build(), "/images/vol.img")) {
    PrepareMFTLists(kLimit);
  }
  // Static because the base class needs the descriptor before a TAssembly object exists.
  static TSourceDescriptor Volume() {
    TSourceDescriptor d;
    d.Kind = TSourceKind::Volume;
    d.Path = "/images/vol.img";
    return d;
  }
  using TNTFS_FILES::FNumberSlots;
  using TNTFS_FILES::FSizeless;
  using TNTFS_FILES::SearchDirRec;
  using TNTFS_FILES::SearchFileRec;
};

// The defaults describe a plain file in use with both sizes known, so a row states only what
// differs. A row that ends in 1, 0 is in use with size 0.
struct TRecordCase {
  const char* what;
  uint64_t recNo;
  uint64_t parent;  // as the record holds it: a file reference
  const char16_t* name;
  uint16_t flags = 1;  // in use
  uint64_t size = 100;
  uint8_t sizesKnown = 3;
  bool indexMe = false;
};

// The name is not set here; callers pass it beside the record. The parent keeps its sequence bits,
// and any size above 0 gets one allocation of 4096, so size 7 gives 4096 and size 0 gives 0.
TMFT_RECORD Parsed(const TRecordCase& c) {
  TMFT_RECORD r;
  r.RecNo = c.recNo;
  r.ParentRec = c.parent;
  r.FileRecFlags = c.flags;
  r.FileSize = c.size;
  r.AllocSize = c.size ? 4096 : 0;
  r.HasFileSizeFlags = c.sizesKnown;
  r.IndexMe = c.indexMe;
  return r;
}

// A null name must be caught first, since a string view cannot be made from a null pointer.
size_t NameLength(const char16_t* name) { return name ? std::u16string_view(name).size() : 0; }

// The general way: what the assembly does for any record.
void AddGenerally(TAssembly& a, const TRecordCase& c) {
  TMFT_DECODED s;
  s.Rec = Parsed(c);
  s.StoredName = c.name;
  s.StoredLength = NameLength(c.name);
  bool slotTaken = false;
  a.AddMFTRecord(s, false, slotTaken);
}

// The two assemblies hold separate records, so pointers cannot be compared between them; places in
// the list can. A pointer that is not listed gives -1, which is how two records without a parent
// match.
int64_t PlaceOf(const TAssembly& a, const TMFT_RECORD* r) {
  for (size_t i = 0; i < a.FFileList.size(); ++i)
    if (a.FFileList[i] == r) return int64_t(i);
  return -1;
}

void ExpectSame(const TAssembly& general, const TAssembly& shortWay) {
  // The sizes are asserted first because the loops below use one index for both sides.
  ASSERT_EQ(general.FFileList.size(), shortWay.FFileList.size());
  ASSERT_EQ(general.FDirList.size(), shortWay.FDirList.size());
  for (size_t i = 0; i < general.FFileList.size(); ++i) {
    SCOPED_TRACE("list entry " + std::to_string(i));
    const TMFT_RECORD& g = *general.FFileList[i];
    const TMFT_RECORD& s = *shortWay.FFileList[i];
    EXPECT_EQ(g.RecNo, s.RecNo);
    EXPECT_EQ(g.ParentRec, s.ParentRec);
    EXPECT_EQ(PlaceOf(general, g.ParentMFTRec), PlaceOf(shortWay, s.ParentMFTRec));
    EXPECT_EQ(g.Name(), s.Name());
    EXPECT_EQ(g.FileRecFlags, s.FileRecFlags);
    EXPECT_EQ(g.FileSize, s.FileSize);
    EXPECT_EQ(g.AllocSize, s.AllocSize);
    EXPECT_EQ(g.HasFileSizeFlags, s.HasFileSizeFlags);
    EXPECT_EQ(g.IndexMe, s.IndexMe);
    EXPECT_EQ(g.FromExtension, s.FromExtension);
    EXPECT_EQ(g.Folder, nullptr);
    EXPECT_EQ(s.Folder, nullptr);
  }
  for (size_t i = 0; i < general.FDirList.size(); ++i)
    EXPECT_EQ(PlaceOf(general, general.FDirList[i]), PlaceOf(shortWay, shortWay.FDirList[i]))
        << "folder " << i;
  // Every number is looked up, also those no row uses, so a slot set by mistake shows as well.
  for (uint64_t n = 0; n < uint64_t(kLimit); ++n) {
    SCOPED_TRACE("number " + std::to_string(n));
    EXPECT_EQ(general.SearchFileRec(n), shortWay.SearchFileRec(n));
    EXPECT_EQ(general.SearchDirRec(n), shortWay.SearchDirRec(n));
    EXPECT_EQ(general.FNumberSlots[n].Ex, shortWay.FNumberSlots[n].Ex);
    EXPECT_EQ(general.FNumberSlots[n].Indexed, shortWay.FNumberSlots[n].Indexed);
    EXPECT_EQ(general.FNumberSlots[n].LastSizeless, shortWay.FNumberSlots[n].LastSizeless);
  }
  ASSERT_EQ(general.FSizeless.size(), shortWay.FSizeless.size());
  for (size_t i = 0; i < general.FSizeless.size(); ++i) {
    EXPECT_EQ(PlaceOf(general, general.FSizeless[i].first), PlaceOf(shortWay, shortWay.FSizeless[i].first));
    EXPECT_EQ(general.FSizeless[i].second, shortWay.FSizeless[i].second);
  }
}

TEST(Assembly, PlainFilesTakenTheShortWayAreStoredAsTheGeneralWayStoresThem) {
  constexpr uint64_t kRef = uint64_t(7) << 48;  // a sequence number above the record number
  const TRecordCase folders[] = {
      {"the root", 5, 5, u".", 3},
      {"a folder", 40, 5, u"docs", 3},
  };
  // Order matters, as the lists grow from row to row: 42 is the first to name folder 60, and 43
  // and 61 then meet what it left there.
  const TRecordCase files[] = {
      {"under a listed folder", 41, 40 | kRef, u"a.txt"},
      {"under a folder not read yet: a placeholder first", 42, 60, u"b.txt"},
      {"under the same missing folder", 43, 60, u"c.txt"},
      {"no parent, a system number, named: not taken", 10, 0, u"sys"},
      {"no parent, a system number, unnamed: kept for its name", 11, 0, nullptr},
      {"a parent beyond the table: none", 44, 5000, u"far.txt"},
      {"unnamed", 45, 40, nullptr},
      {"empty", 46, 40, u"empty.txt", 1, 0},
      {"its data elsewhere", 47, 40, u"split.bin", 1, 100, 3, true},
      {"sizes not known yet", 48, 40, u"later.bin", 1, 0, 0},
      {"only its size known", 49, 40, u"half.bin", 1, 7, 1},
      {"not in use", 50, 40, u"gone.txt", 0},
      {"a number beyond the table", 250, 40, u"out.txt"},
      {"another file under the placeholder", 61, 60 | kRef, u"d.txt"},
  };
  TAssembly general, shortWay;
  for (const TRecordCase& c : folders) {
    AddGenerally(general, c);
    // Folders go the general way on both sides because AddPlainFile refuses them, as the next test
    // checks.
    AddGenerally(shortWay, c);
  }
  for (const TRecordCase& c : files) {
    SCOPED_TRACE(c.what);
    AddGenerally(general, c);
    TMFT_RECORD r = Parsed(c);
    // True is expected for every row, also for number 250 and for the record not in use, so it
    // does not tell that the record was listed.
    EXPECT_TRUE(shortWay.AddPlainFile(r, c.name, NameLength(c.name)));
    // Comparing after each record ties a difference to the row that caused it.
    ExpectSame(general, shortWay);
  }
  // The placeholder's folder arrives, as the general way takes it for both.
  const TRecordCase late{"the missing folder", 60, 5, u"late", 3};
  AddGenerally(general, late);
  AddGenerally(shortWay, late);
  ExpectSame(general, shortWay);
  // Record 42 was added while folder 60 was still unread, so its parent must now show the name
  // that arrived later.
  EXPECT_EQ(general.FFileList[size_t(general.SearchFileRec(42))]->ParentMFTRec->Name(), u"late");
}

TEST(Assembly, RecordsTheShortWayDoesNotTakeAreLeftAsTheyWere) {
  constexpr uint16_t kFolder = 3;
  TAssembly a;
  const TRecordCase folder{"a folder", 40, 5, u"docs", kFolder};
  TMFT_RECORD f = Parsed(folder);
  EXPECT_FALSE(a.AddPlainFile(f, folder.name, 4));
  // A number that holds a record already (an extension before its base stored it).
  TMFT_DECODED ext;
  // The part has number 30 but belongs to base 41, so storing it occupies the slot of 41 before
  // the base comes.
  ext.Rec = Parsed({"an extension", 30, 40, nullptr});
  ext.BaseFileRec = 41;
  bool slotTaken = false;
  ASSERT_TRUE(a.AddMFTRecord(ext, false, slotTaken));
  // Counted after the extension is stored, so that only an entry added by the refused call would
  // change it.
  const size_t listed = a.FFileList.size();
  TMFT_RECORD base = Parsed({"its base", 41, 40, u"a.txt"});
  // A refused record must come back with its parent unchanged, so a copy is kept to compare with.
  const TMFT_RECORD before = base;
  EXPECT_FALSE(a.AddPlainFile(base, u"a.txt", 5));
  EXPECT_EQ(a.FFileList.size(), listed);
  EXPECT_EQ(base.ParentRec, before.ParentRec);
  EXPECT_EQ(a.FFileList[listed - 1]->Name(), u"");  // the stored part, not yet named
}

}  // namespace
