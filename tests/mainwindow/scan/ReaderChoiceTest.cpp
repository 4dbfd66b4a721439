/*
 * Checks how a chosen source becomes a plan for reading it, and how the plan becomes a reader.
 * ChooseSingleReader works from the facts it is handed, namely a drive table, access answers and
 * entry kinds, so the tests can describe a machine that does not exist. CreatePlannedReader then
 * carries the plan out, and where a plan offers volume access it asks for it and updates the plan.
 * Other tests copy a folder out of a finished read and resolve portable device paths against a
 * fake device layer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/scan/NestedWait.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "mainwindow/scan/TMFTThread.h"
#include "platform/devices/TPortableDevices.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"

namespace quarnel::mainwindow {
namespace {

using engine::TSourceKind;

// /data is NTFS on sda1, /home ext4 on sda2, /bound a bind mount of a folder of /data, /net NFS.
platform::TDriveTable TestDrives() {
  // Each line gives mount id, parent id, device number, the root inside the file system and the
  // mount point. /data and /bound share 8:1, but /bound has the root /stuff, which marks it as
  // part of the volume only.
  const char* mountInfo =
      "30 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
      "31 30 8:1 / /data rw - ntfs3 /dev/sda1 rw\n"
      "32 30 8:1 /stuff /bound rw - ntfs3 /dev/sda1 rw\n"
      "33 30 0:40 / /net rw - nfs4 server:/export rw\n";
  platform::TDriveProbe probe;
  // Paths that do not exist keep the real machine's disks out of the table.
  probe.sysfsRoot = "/nonexistent-sysfs";
  probe.udevDataRoot = "/nonexistent-udev";
  // These numbers have to match the 8:1 and 8:2 in the mount lines. Other sources, such as
  // server:/export, have no block device.
  probe.blockDeviceNumber = [](const std::string& dev) -> std::optional<std::pair<unsigned, unsigned>> {
    if (dev == "/dev/sda1") return std::pair{8u, 1u};
    if (dev == "/dev/sda2") return std::pair{8u, 2u};
    return std::nullopt;
  };
  // No boot sector can be read, so /data has to be recognised as NTFS by other means.
  probe.readBootSector = [](const std::string&) { return std::nullopt; };
  return platform::TDriveTable::FromMountInfo(mountInfo, probe);
}

TEST(ReaderChoice, EachKindGetsItsReader) {
  const platform::TDriveTable drives = TestDrives();
  // The rows below rely on this drive. The null check must stop the test before the pointer is
  // used.
  ASSERT_NE(drives.Find("/data"), nullptr);
  ASSERT_TRUE(drives.Find("/data")->isNtfs);
  struct Case {
    const char* what;
    int kind;
    const char16_t* source;
    bool wholeWanted;
    bool access;
    TSourceKind reader;
    const char* path;
    const char16_t* currentDrive;
    const char16_t* subTree;  // nullptr: no copy
  };
  // With the whole volume wanted, /data/a/b/ is read from /dev/sda1 and the part below the mount,
  // a/b, is copied out; the trailing slash survives in CurrentDrive. When /data/ itself is picked
  // it counts as the drive, so the slash is dropped and there is no copy.
  const Case cases[] = {
      {"NTFS drive with access", kSourceNtfsDrive, u"/data", false, true, TSourceKind::Volume, "/dev/sda1",
       u"/data", nullptr},
      {"NTFS drive without access is walked", kSourceNtfsDrive, u"/data", false, false, TSourceKind::Walk,
       "/data", u"/data", nullptr},
      {"plain drive", kSourceDrive, u"/", false, true, TSourceKind::Walk, "/", u"/", nullptr},
      {"folder", kSourceChooseFolder, u"/data/a/b", false, true, TSourceKind::Walk, "/data/a/b", u"/data/a/b",
       nullptr},
      {"folder through the whole volume", kSourceChooseFolder, u"/data/a/b/", true, true, TSourceKind::Volume,
       "/dev/sda1", u"/data/a/b/", u"a/b"},
      {"whole volume wanted but no access", kSourceChooseFolder, u"/data/a", true, false, TSourceKind::Walk,
       "/data/a", u"/data/a", nullptr},
      {"whole volume wanted on ext4", kSourceCustomFolder, u"/home/ann", true, true, TSourceKind::Walk,
       "/home/ann", u"/home/ann", nullptr},
      {"NTFS drive root picked as a folder is the drive", kSourceChooseFolder, u"/data/", false, true,
       TSourceKind::Volume, "/dev/sda1", u"/data", nullptr},
      {"a bind mount is no drive root", kSourceSubst, u"/bound", false, true, TSourceKind::Walk, "/bound",
       u"/bound", nullptr},
      {"network folder", kSourceNetwork, u"/net/x", true, true, TSourceKind::Walk, "/net/x", u"/net/x",
       nullptr},
      {"dump", kSourceDump, u"/tmp/c.mft", true, true, TSourceKind::Dump, "/tmp/c.mft", u"/tmp/c.mft",
       nullptr},
      {"CSV export", kSourceCsv, u"/tmp/t.csv", false, true, TSourceKind::Walk, "/tmp/t.csv", u"/tmp/t.csv",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReaderFacts facts;
    facts.Drives = &drives;
    // Access is granted for /dev/sda1 alone, even in rows where access is true.
    facts.HasVolumeAccess = [&](bool, const std::string& dev) { return c.access && dev == "/dev/sda1"; };
    facts.EntryKindOfDrive = [](const std::string& root) {
      return root == "/data" ? kSourceNtfsDrive : kSourceDrive;
    };
    const TReaderPlan plan = ChooseSingleReader(c.kind, c.source, c.wholeWanted, facts);
    EXPECT_EQ(plan.Descriptor.Kind, c.reader);
    EXPECT_EQ(plan.Descriptor.Path, c.path);
    EXPECT_EQ(plan.CurrentDrive, c.currentDrive);
    // A null subTree in the row means that the plan must not ask for a copy.
    EXPECT_EQ(plan.WholeVolumeForFolder, c.subTree != nullptr);
    if (c.subTree) {
      EXPECT_EQ(plan.SubTreePath, c.subTree);
    }
    // The descriptor's path is a device here, so the mount point has to travel separately as the
    // root name.
    if (c.reader == TSourceKind::Volume) {
      EXPECT_EQ(plan.Descriptor.RootName, u"/data") << "a live read is named after its mount point";
      EXPECT_TRUE(plan.Descriptor.CaseInsensitive);
    }
  }
}

TEST(ReaderChoice, FolderCopiedOutOfAWholeRead) {
  test::EnsureApp();
  // The folder keep holds 10 + 5 bytes in two files. The 100 bytes beside it must not show up in
  // the copy's totals.
  test::TTempTree tree;
  tree.File("keep/a/one", 10);
  tree.File("keep/two", 5);
  tree.File("other/three", 100);
  auto whole = engine::TNTFS_FILES::CreateSlow(tree.Path());
  {
    // The thread works on a reader it does not own. The block ends it before the reader is
    // examined and later destroyed.
    TMFTThread t(whole.get());
    t.Resume();
    WaitWhilePumping([&] { return t.Terminated(); });
  }
  ASSERT_FALSE(whole->WasError);
  const std::u16string folder = tree.Path() + u"/keep";
  // The second argument names the copy, the third says where the folder lies below the root of the
  // whole read.
  auto copy = CopyOutFolder(*whole, folder, u"keep");
  whole.reset();  // the copy must stand on its own
  ASSERT_NE(copy->MFTRoot, nullptr);
  EXPECT_EQ(copy->MFTRoot->SubFoldersTotSize, 15u);
  EXPECT_EQ(copy->MFTRoot->SubFoldersNumFiles(), 2);
  EXPECT_EQ(copy->FSource, folder);

  auto again = engine::TNTFS_FILES::CreateSlow(tree.Path());
  // The same kind of read without a thread: records first, then folder sizes, and only then
  // lookups.
  again->ProcessMFTRecords(u"", u"", false, false, true);
  again->CalculateDirSizes(true, false, false, false, false);
  EXPECT_NE(FindRecordByRelativePath(again->MFTRoot, u"keep/a/one", false), nullptr);
  EXPECT_EQ(FindRecordByRelativePath(again->MFTRoot, u"KEEP/a", false), nullptr) << "walks compare exactly";
  EXPECT_NE(FindRecordByRelativePath(again->MFTRoot, u"KEEP/a", true), nullptr);
  // A path that leads nowhere is an error, not an empty copy.
  EXPECT_THROW(CopyOutFolder(*again, u"/x", u"missing"), engine::EEngineError);
  EXPECT_THROW(CopyOutFolder(*again, u"/x", u"keep/two"), engine::EEngineError) << "a file is no folder";
}

TEST(ReaderChoice, NtfsDriveWithoutAccessAsksForItOnce) {
  const platform::TDriveTable drives = TestDrives();
  // A granted descriptor of bytes that hold no volume: the read must go through it, so the
  // reader fails on the boot sector instead of opening /dev/sda1 by its path.
  char tmpl[] = "/tmp/quarnel-noboot-XXXXXX";
  // mkstemp writes the final name into its argument, so the template has to be a writable array.
  const int garbageFd = mkstemp(tmpl);
  ASSERT_GE(garbageFd, 0);
  // The open descriptor keeps the data reachable after the name is gone, so no file is left
  // behind.
  unlink(tmpl);
  ASSERT_EQ(write(garbageFd, std::string(4096, '\0').data(), 4096), 4096);

  struct Case {
    const char* what;
    platform::TElevationStatus status;
    bool hook;
    TSourceKind reader;  // what the plan ends with
    bool raises;
  };
  // Every answer except Granted ends in a walk, as does having nobody to ask. Only the granted row
  // raises, because the zero bytes are then really read.
  const Case cases[] = {
      {"declined: walked", platform::TElevationStatus::Declined, true, TSourceKind::Walk, false},
      {"nothing can ask: walked", platform::TElevationStatus::Unavailable, true, TSourceKind::Walk, false},
      {"asked but failed: walked", platform::TElevationStatus::Failed, true, TSourceKind::Walk, false},
      {"no way to ask: walked", platform::TElevationStatus::Declined, false, TSourceKind::Walk, false},
      {"granted: read raw through the descriptor", platform::TElevationStatus::Granted, true,
       TSourceKind::Volume, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts empty for each row, so the final comparison counts the questions of that row alone.
    std::vector<std::string> asked;
    TReaderFacts facts;
    facts.Drives = &drives;
    facts.HasVolumeAccess = [](bool, const std::string&) { return false; };
    // Without the hook AskVolumeAccess stays an empty function, which must be tolerated.
    if (c.hook) {
      facts.AskVolumeAccess = [&](const std::string& device) {
        asked.push_back(device);
        platform::TDeviceOpenResult r;
        r.status = c.status;
        // The duplicate can be closed by whoever receives it, while garbageFd stays open until the
        // end of the test.
        if (c.status == platform::TElevationStatus::Granted) r.fd = dup(garbageFd);
        return r;
      };
    }
    // Planning asks nobody. The plan holds a walk as its current choice and keeps the raw read
    // aside in AskedVolume.
    TReaderPlan plan = ChooseSingleReader(kSourceNtfsDrive, u"/data", false, facts);
    EXPECT_TRUE(plan.OfferVolumeAccess);
    EXPECT_EQ(plan.AskedVolume.Kind, TSourceKind::Volume);
    EXPECT_EQ(plan.AskedVolume.Path, "/dev/sda1");
    EXPECT_EQ(plan.Descriptor.Kind, TSourceKind::Walk) << "until access is granted";
    if (c.raises) {
      try {
        CreatePlannedReader(plan, facts);
        ADD_FAILURE() << "a volume without a boot sector must not open";
      } catch (const engine::EEngineError& e) {
        // The message names the device although the bytes come from the granted descriptor.
        EXPECT_NE(std::string(e.what()).find("Could not get volume data for /dev/sda1"), std::string::npos)
            << e.what();
      }
    } else {
      auto reader = CreatePlannedReader(plan, facts);
      ASSERT_NE(reader, nullptr);
      EXPECT_EQ(reader->FDescriptor.Kind, c.reader);
      EXPECT_EQ(reader->FDescriptor.Path, "/data");
    }
    // CreatePlannedReader changes the plan it is given, and the switch to the volume shows even
    // when creating the reader threw.
    EXPECT_EQ(plan.Descriptor.Kind, c.reader);
    // One question for the one device, or none without a hook.
    EXPECT_EQ(asked, c.hook ? std::vector<std::string>{"/dev/sda1"} : std::vector<std::string>{});
  }
  close(garbageFd);

  // With access there is nothing to ask; a plain drive is never offered.
  TReaderFacts facts;
  facts.Drives = &drives;
  facts.HasVolumeAccess = [](bool, const std::string&) { return true; };
  EXPECT_FALSE(ChooseSingleReader(kSourceNtfsDrive, u"/data", false, facts).OfferVolumeAccess);
  facts.HasVolumeAccess = [](bool, const std::string&) { return false; };
  EXPECT_FALSE(ChooseSingleReader(kSourceDrive, u"/home", false, facts).OfferVolumeAccess);
}

}  // namespace
}  // namespace quarnel::mainwindow

namespace quarnel::mainwindow {

// The scan asks the device layer only once the main form found a device manager.
TEST(ReaderChoice, DeviceSourcesAreLookedUpOnceDevicesAreAvailable) {
  platform::TFakePortableDevices fake;
  fake.devices = {{"usb:001,004", u"Pixel 7", u"Google", u"Pixel"}};
  platform::TPortableObject storage;
  storage.id = "s1";
  storage.name = u"Internal shared storage";
  // Children are keyed by device id and parent object id, so the storage sits directly below the
  // device's root.
  fake.children[{"usb:001,004", platform::kPortableRootObjectId}] = {storage};
  platform::SetPortableDevices(&fake);
  // Clears the global pointer and the flag on every way out of the test. It is declared after fake
  // and so destroyed before it, which means the pointer never outlives the object.
  struct TReset {
    ~TReset() {
      platform::SetPortableDevices(nullptr);
      PortableDevicesAvailable = false;
    }
  } reset;

  PortableDevicesAvailable = false;
  // The fake does know this device, so the empty result comes from the flag.
  EXPECT_EQ(DisplayPathToPortableObjectPath(u"Pixel 7"), std::nullopt);
  PortableDevicesAvailable = true;
  // Display names are translated level by level into ids: the device id, a backslash, then the
  // object id s1.
  EXPECT_EQ(DisplayPathToPortableObjectPath(u"Pixel 7/Internal shared storage"), u"usb:001,004\\s1");
  EXPECT_EQ(DisplayPathToPortableObjectPath(u"Nokia"), std::nullopt);
  // An error from the device layer also ends as an empty result and does not reach the caller.
  fake.failWith = "device manager gone";
  EXPECT_EQ(DisplayPathToPortableObjectPath(u"Pixel 7"), std::nullopt);

  // Walks get the device layer to ask, so a device source is read from the device.
  const TReaderFacts none;
  for (bool available : {false, true}) {
    PortableDevicesAvailable = available;
    TReaderPlan plan = ChooseSingleReader(kSourcePortableDevice, u"Pixel 7", false, none);
    const auto reader = CreatePlannedReader(plan, none);
    EXPECT_EQ(reader->FMTPDevMan, available ? &platform::PortableDevices() : nullptr);
  }
}

}  // namespace quarnel::mainwindow
