/*
 * Runs the walk of TNTFS_FILES over a fake portable device held in memory and checks the records,
 * errors and progress it leaves behind. Most tests fill a TFakePortableDevices, or take the
 * ready-made tree of TPhone, and pass it to Read, which does the whole walk before it returns.
 * What a test wants to happen during the walk must therefore be planted beforehand, in the fake or
 * through Read's hook. The returned TRead holds the reader for inspection, together with the
 * progress reports gathered on the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/TNTFS_FILES.h"
#include "platform/devices/TPortableDevices.h"
#include "platform/text/Utf.h"

namespace quarnel::engine {
namespace {

using platform::kPortableRootObjectId;
using platform::TFakePortableDevices;
using platform::TPortableObject;
using platform::Utf16ToUtf8;

constexpr char kPhone[] = "usb:1,7";

TPortableObject Obj(std::string id, std::u16string name, bool folder, uint64_t size = 0,
                    double modified = 0) {
  TPortableObject o;
  o.id = std::move(id);
  o.name = std::move(name);
  o.isFolder = folder;
  o.size = size;
  o.modified = modified;
  return o;
}

// A phone with two storages, nested folders, a nameless object, two files of one name and a
// name with characters a path could trip over.
struct TPhone {
  TFakePortableDevices fake;
  TPhone() {
    fake.devices = {{kPhone, u"Pixel 7", u"Google", u"Pixel", u"MTP"}};
    // Keyed by device id and object id; the value is that object's listing in the order the device
    // gives it. Record numbers follow this order, so moving an entry changes the numbers the tests
    // expect.
    auto& c = fake.children;
    c[{kPhone, kPortableRootObjectId}] = {Obj("s1", u"Internal shared storage", true),
                                          Obj("s2", u"SD card", true)};
    c[{kPhone, "s1"}] = {Obj("o1", u"DCIM", true), Obj("o5", u"notes.txt", false, 10, 45000.5),
                         Obj("o9", u"", false, 99), Obj("o2", u"Android", true)};
    c[{kPhone, "o1"}] = {Obj("o3", u"Camera", true), Obj("o6", u"a.jpg", false, 100)};
    c[{kPhone, "o3"}] = {Obj("o7", u"IMG 1.jpg", false, 1000), Obj("o8", u"IMG 1.jpg", false, 2000),
                         Obj("o10", u"\u65e5\u672c \\ \u00fc*?.png", false, 5)};
    // An empty listing is a folder that reads well and holds nothing. Leaving the key out would
    // mean a listing that fails, and the folder would count as unread.
    c[{kPhone, "o2"}] = {};
    c[{kPhone, "s2"}] = {Obj("o4", u"Music", true)};
    c[{kPhone, "o4"}] = {Obj("o11", u"song.mp3", false, 7)};
  }
};

struct TReport {
  int percent;
  int64_t files, dirs;
};

// What one walk leaves behind. The reports are copied out as they arrive, so they can be checked
// after the walk has ended.
struct TRead {
  std::unique_ptr<TNTFS_FILES> reader;
  std::vector<TReport> reports;
  PMFT_RECORD ByNumber(uint64_t n) const {
    const int64_t at = reader->SearchFileRec(n);
    return at < 0 ? nullptr : reader->FFileList[static_cast<size_t>(at)];
  }
  // Skips null entries and sorts a copy by record number, so the reader's own list keeps its
  // order. Tests can then rely on positions: the root comes first and the highest number last.
  std::vector<PMFT_RECORD> Records() const {
    std::vector<PMFT_RECORD> out;
    for (PMFT_RECORD r : reader->FFileList)
      if (r) out.push_back(r);
    std::sort(out.begin(), out.end(), [](auto a, auto b) { return a->RecNo < b->RecNo; });
    return out;
  }
};

// Sets up a reader for the source text, lets the caller hook in, and runs the walk to its end or
// failure. A failed walk still returns normally; the caller looks at WasError and ErrorMEssage.
TRead Read(TFakePortableDevices* devices, const std::string& source, const std::u16string& exclude = u"",
           std::function<void(TNTFS_FILES&)> before = {}) {
  TSourceDescriptor d;
  d.Kind = TSourceKind::Walk;
  d.Path = source;
  TRead r;
  r.reader = std::make_unique<TNTFS_FILES>(d);
  // Has to be set before ProcessMFTRecords, which looks up the source among these devices. With
  // null the source is walked as a folder.
  r.reader->FMTPDevMan = devices;
  r.reader->OnProgress = [&r](int, int percent, int64_t files, int64_t dirs) {
    r.reports.push_back({percent, files, dirs});
  };
  // Last chance to plant a cancel or a device failure: the reader is complete here, but nothing
  // has been walked.
  if (before) before(*r.reader);
  r.reader->ProcessMFTRecords(u"", exclude, false, false, true);
  // The handler refers to the local r, so it must not outlive this function. Dropping it also
  // keeps later work on the reader out of the reports.
  r.reader->OnProgress = nullptr;
  return r;
}

TEST(DeviceWalk, ObjectTreeBecomesNumberedRecords) {
  TPhone phone;
  TRead r = Read(&phone.fake, "Pixel 7");
  ASSERT_FALSE(r.reader->WasError) << Utf16ToUtf8(r.reader->ErrorMEssage);
  EXPECT_EQ(r.reader->FMTPDeviceID, kPhone);
  EXPECT_EQ(r.reader->FMTPFriendlyName, u"Pixel 7");

  struct TWant {
    uint64_t recNo;
    std::u16string name;
    // 0 stands for no parent and is used by the root alone.
    uint64_t parent;
    bool folder;
    uint64_t size;
    double modified;
  };
  // A folder's whole listing is numbered before its sub-folders; the nameless object takes
  // no number.
  const std::vector<TWant> want = {
      {5, u"Pixel 7", 0, true, 0, 0},
      {24, u"Internal shared storage", 5, true, 0, 0},
      {25, u"SD card", 5, true, 0, 0},
      {26, u"DCIM", 24, true, 0, 0},
      {27, u"notes.txt", 24, false, 10, 45000.5},
      {28, u"Android", 24, true, 0, 0},
      {29, u"Camera", 26, true, 0, 0},
      {30, u"a.jpg", 26, false, 100, 0},
      {31, u"IMG 1.jpg", 29, false, 1000, 0},
      {32, u"IMG 1.jpg", 29, false, 2000, 0},
      {33, u"\u65e5\u672c \\ \u00fc*?.png", 29, false, 5, 0},
      {34, u"Music", 25, true, 0, 0},
      {35, u"song.mp3", 34, false, 7, 0},
  };
  const auto got = r.Records();
  // Stops the test on a mismatch, because the loop below indexes both lists by the same position.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(want[i].name));
    const TMFT_RECORD& rec = *got[i];
    EXPECT_EQ(rec.RecNo, want[i].recNo);
    EXPECT_EQ(rec.Name(), want[i].name);
    EXPECT_EQ(rec.ParentRec, want[i].parent);
    if (want[i].parent) {
      ASSERT_NE(rec.ParentMFTRec, nullptr);
      EXPECT_EQ(rec.ParentMFTRec->RecNo, want[i].parent);
    }
    EXPECT_EQ(rec.IsFolder(), want[i].folder);
    EXPECT_EQ(rec.FileSize, want[i].size);
    EXPECT_EQ(rec.AllocSize, want[i].size);
    EXPECT_EQ(rec.ModifiedDate, want[i].modified);
    // The folder index must find folders and nothing else; a negative result means not found.
    EXPECT_EQ(r.reader->SearchDirRec(rec.RecNo) >= 0, want[i].folder);
  }
  // Position 10 is record 33. Its backslash, asterisk and question mark stay in the path as they
  // are; only the levels are joined with "/".
  EXPECT_EQ(Utf16ToUtf8(GetRecordPath(*got[10])),
            Utf16ToUtf8(u"Pixel 7/Internal shared storage/DCIM/Camera/\u65e5\u672c \\ \u00fc*?.png"));

  r.reader->CalculateDirSizes(true, false, false, false, true);
  EXPECT_EQ(r.reader->MFTRoot->RecNo, 5u);
  // 10 + 100 + 1000 + 2000 + 5 + 7 = 3122. The 99 bytes of the nameless object are not in it.
  EXPECT_EQ(r.reader->MFTRoot->SubFoldersTotSize, 3122u);
  ASSERT_FALSE(r.reports.empty());
  EXPECT_EQ(r.reports.back().percent, 100);
  EXPECT_EQ(r.reports.back().files, 6);
  // Two storages, DCIM, Android, Camera and Music; the root is not counted.
  EXPECT_EQ(r.reports.back().dirs, 6);
  for (size_t i = 1; i < r.reports.size(); ++i) EXPECT_GE(r.reports[i].percent, r.reports[i - 1].percent);
}

// Which source texts name the device, and where the walk starts.
TEST(DeviceWalk, SourceTextsResolveToDeviceAndStartObject) {
  struct TCase {
    const char* source;
    bool device;  // walked as the device (else as a folder)
    bool error;
    std::vector<std::u16string> top;  // names of the root's children
  } cases[] = {
      {"pixel 7", true, false, {u"Internal shared storage", u"SD card"}},
      {"Pixel 7/", true, false, {u"Internal shared storage", u"SD card"}},
      {"PIXEL 7/sd CARD", true, false, {u"Music"}},
      {"Pixel 7/Internal shared storage/DCIM/Camera",
       true,
       false,
       {u"IMG 1.jpg", u"IMG 1.jpg", u"\u65e5\u672c \\ \u00fc*?.png"}},
      {"Pixel 7/Internal shared storage/Android", true, false, {}},
      {"Pixel 7/Internal shared storage/notes.txt", true, true, {}},  // a file lists no children
      {"Pixel 7/Nowhere/DCIM", true, true, {}},
      {"Pixel 8", false, true, {}},
      {"/Pixel 7", false, true, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.source);
    // A new phone for each case, so no case sees the state of another.
    TPhone phone;
    TRead r = Read(&phone.fake, c.source);
    EXPECT_EQ(r.reader->WasError, c.error) << Utf16ToUtf8(r.reader->ErrorMEssage);
    // Whether a device was recognised is separate from whether the walk worked: "Pixel
    // 7/Nowhere/DCIM" has a device id and an error, "Pixel 8" has an error and no id.
    EXPECT_EQ(r.reader->FMTPDeviceID.empty(), !c.device);
    ASSERT_NE(r.reader->MFTRoot, nullptr);
    std::vector<std::u16string> top;
    // The start object itself becomes record 5, however deep it lies. For ".../DCIM/Camera" the
    // three pictures are thus direct children of 5, and Records returns them in listing order.
    for (PMFT_RECORD rec : r.Records())
      if (rec->ParentRec == 5) top.emplace_back(rec->Name());
    EXPECT_EQ(top, c.top);
  }
}

TEST(DeviceWalk, FirstDeviceOfTheNameThatOpensWins) {
  TPhone phone;
  // Listed first, but its root cannot be listed: it does not open.
  phone.fake.devices.insert(phone.fake.devices.begin(), {"usb:1,3", u"Pixel 7", u"Google", u"Pixel", u"MTP"});
  // A blank friendly name falls back to the description.
  phone.fake.devices.push_back({"usb:2,1", u"  ", u"Canon", u"EOS camera", u"PTP"});
  phone.fake.children[{"usb:2,1", kPortableRootObjectId}] = {Obj("s9", u"CF", true)};
  phone.fake.children[{"usb:2,1", "s9"}] = {};
  EXPECT_EQ(Read(&phone.fake, "Pixel 7").reader->FMTPDeviceID, kPhone);
  EXPECT_EQ(Read(&phone.fake, "eos camera/CF").reader->FMTPDeviceID, "usb:2,1");
}

TEST(DeviceWalk, NoDeviceLayerMeansAFolderWalk) {
  TRead r = Read(nullptr, "Pixel 7");
  EXPECT_TRUE(r.reader->FMTPDeviceID.empty());
  // The folder walk's own message shows that the name was tried as a path.
  EXPECT_NE(Utf16ToUtf8(r.reader->ErrorMEssage).find("Cannot walk folder"), std::string::npos);
}

TEST(DeviceWalk, FailuresOfTheDeviceLayer) {
  {
    SCOPED_TRACE("the device list fails");
    TPhone phone;
    phone.fake.failWith = "USB stack gone";
    TRead r = Read(&phone.fake, "Pixel 7");
    EXPECT_TRUE(r.reader->WasError);
    EXPECT_NE(Utf16ToUtf8(r.reader->ErrorMEssage).find("USB stack gone"), std::string::npos);
  }
  {
    SCOPED_TRACE("a folder vanishes between its listing and its walk");
    TPhone phone;
    // DCIM is still in its storage's listing but can no longer be listed itself.
    phone.fake.children.erase({kPhone, "o1"});
    TRead r = Read(&phone.fake, "Pixel 7");
    // One unreadable folder below the start does not fail the walk; it is noted in FUnreadFolders
    // instead.
    EXPECT_FALSE(r.reader->WasError);
    std::vector<std::u16string> names;
    for (PMFT_RECORD rec : r.Records()) names.emplace_back(rec->Name());
    // DCIM stays, without children; what follows it is still read.
    EXPECT_NE(std::find(names.begin(), names.end(), u"DCIM"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), u"a.jpg"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"song.mp3"), names.end());
    ASSERT_EQ(r.reader->UnreadFolderCount(), 1u);
    EXPECT_EQ(r.reader->FUnreadFolders[0]->Name(), u"DCIM");
  }
  {
    SCOPED_TRACE("the device goes after the source was resolved");
    TPhone phone;
    TRead r = Read(&phone.fake, "Pixel 7/SD card", u"", [&](TNTFS_FILES&) {
      phone.fake.onListChildren = [&](const std::string&, const std::string& id) {
        // "s2" is the SD card, where this walk starts. Its id is found by listing the device root,
        // so the source still resolves and the failure strikes only afterwards.
        if (id == "s2") phone.fake.failWith = "device unplugged";
      };
    });
    EXPECT_TRUE(r.reader->WasError);
    EXPECT_NE(Utf16ToUtf8(r.reader->ErrorMEssage).find("device unplugged"), std::string::npos);
    // Just the root record: nothing from the card was taken in.
    EXPECT_EQ(r.Records().size(), 1u);
  }
}

TEST(DeviceWalk, CancelStopsBetweenFolders) {
  TPhone phone;
  TRead r = Read(&phone.fake, "Pixel 7", u"", [&](TNTFS_FILES& reader) {
    phone.fake.onListChildren = [&](const std::string&, const std::string& id) {
      // Cancels from inside a listing, while the walk is waiting for its result.
      if (id == "o1") reader.CancelProcess();
    };
  });
  std::vector<std::u16string> names;
  for (PMFT_RECORD rec : r.Records()) names.emplace_back(rec->Name());
  // DCIM's listing finishes; nothing after it is listed.
  EXPECT_NE(std::find(names.begin(), names.end(), u"a.jpg"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), u"IMG 1.jpg"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), u"Music"), names.end());
}

TEST(DeviceWalk, ExcludedFolderIsNotEnteredAndNumbersStayUsed) {
  TPhone phone;
  TRead r = Read(&phone.fake, "Pixel 7", u"Camera|notes.txt");
  std::map<std::u16string, uint64_t> numbers;
  for (PMFT_RECORD rec : r.Records()) numbers[std::u16string(rec->Name())] = rec->RecNo;
  EXPECT_FALSE(numbers.count(u"Camera"));
  EXPECT_FALSE(numbers.count(u"IMG 1.jpg"));
  EXPECT_FALSE(numbers.count(u"notes.txt"));
  // notes.txt used up 27 and Camera 29 although both were dropped, so Android and a.jpg have the
  // same numbers as in a walk without exclusions.
  EXPECT_EQ(numbers[u"Android"], 28u);
  EXPECT_EQ(numbers[u"a.jpg"], 30u);
}

TEST(DeviceWalk, ProgressEveryHundredFilesAndOncePerFolder) {
  TFakePortableDevices fake;
  fake.devices = {{kPhone, u"Player", u"", u"", u"MTP"}};
  std::vector<TPortableObject> files;
  // The ids differ while the names are all the same, so these are 250 separate files.
  for (int i = 0; i < 250; ++i) files.push_back(Obj("f" + std::to_string(i), u"t.mp3", false, 1));
  fake.children[{kPhone, kPortableRootObjectId}] = files;
  TRead r = Read(&fake, "Player");
  std::vector<int64_t> counts;
  for (const TReport& p : r.reports) counts.push_back(p.files);
  // 100 and 200 mid-listing, the folder's end, then the walk's 100 percent.
  EXPECT_EQ(counts, (std::vector<int64_t>{100, 200, 250, 250}));
  EXPECT_EQ(r.reports.back().percent, 100);
}

TEST(DeviceWalk, FolderReportedInsideItselfIsWalkedOnce) {
  TFakePortableDevices fake;
  fake.devices = {{kPhone, u"Loop", u"", u"", u"MTP"}};
  fake.children[{kPhone, kPortableRootObjectId}] = {Obj("s1", u"Storage", true)};
  // The storage lists its own id again under another name. That object gets a record but is not
  // listed a second time; otherwise the walk would never end and x.bin would show up again and
  // again.
  fake.children[{kPhone, "s1"}] = {Obj("s1", u"Storage again", true), Obj("x", u"x.bin", false, 3)};
  TRead r = Read(&fake, "Loop");
  EXPECT_FALSE(r.reader->WasError);
  EXPECT_EQ(r.Records().size(), 4u);  // root, Storage, Storage again (no children), x.bin
}

}  // namespace
}  // namespace quarnel::engine

namespace quarnel::engine {
namespace {

// Outside input: a device may nest folders far deeper than a walk could recurse.
TEST(DeviceWalk, DeepNestingIsWalkedWholly) {
  constexpr int kDepth = 100000;
  TFakePortableDevices fake;
  fake.devices = {{kPhone, u"Deep", u"", u"", u"MTP"}};
  std::string parent = kPortableRootObjectId;
  for (int i = 0; i < kDepth; ++i) {
    const std::string id = "d" + std::to_string(i);
    // Each folder holds just the next one, so the depth grows by one per turn, and after the loop
    // parent is the innermost folder.
    fake.children[{kPhone, parent}] = {Obj(id, u"d", true)};
    parent = id;
  }
  fake.children[{kPhone, parent}] = {Obj("leaf", u"leaf.txt", false, 1)};
  TRead r = Read(&fake, "Deep");
  ASSERT_FALSE(r.reader->WasError);
  const auto records = r.Records();
  // The root, 100000 folders and the leaf.
  ASSERT_EQ(records.size(), size_t(kDepth) + 2);
  EXPECT_EQ(records.back()->Name(), u"leaf.txt");
  // In a single chain numbers grow with depth, so the record before the last is the innermost
  // folder.
  EXPECT_EQ(records.back()->ParentRec, records[records.size() - 2]->RecNo);
  EXPECT_EQ(r.reports.back().percent, 100);
}

}  // namespace
}  // namespace quarnel::engine
