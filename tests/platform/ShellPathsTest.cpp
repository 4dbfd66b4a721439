/*
 * Checks the translation between three forms of a path on a portable device: display names as a
 * user reads them, a device id with one object id, and a shell path starting with
 * ShellDeviceRootPrefix. Each conversion gets its device layer as a pointer, here the in-memory
 * fake that TDeviceFixture fills, or null. Results carry a path and an error, and the tests keep
 * two outcomes apart: a name that isn't found is a success with a shorter, empty or unchanged
 * path, while a listing that fails is an error. Ordinary file paths must come through unchanged
 * even then.
 */
#include <gtest/gtest.h>

#include "platform/shell/ShellPaths.h"
#include "platform/text/Utf.h"

using namespace quarnel::platform;

namespace {

const std::u16string P(ShellDeviceRootPrefix);

// Pixel 7 (listed twice: the first one does not open)
//   Internal shared storage [s1, PSTORE1]
//     DCIM [o10, P10] / Camera [o20, P20]
//     Music [o11, no persistent id; cannot be listed]
// Galaxy (blank friendly name; an id as Windows writes them)
//   Card [c1, PC1]
struct TDeviceFixture {
  TFakePortableDevices fake;
  TDeviceFixture() {
    // Both phones show the same name, so a lookup of "Pixel 7" has to go on to usb:001,004 when
    // usb:002,001 doesn't open.
    fake.devices = {{"usb:002,001", u"Pixel 7", u"Google", u"Pixel"},
                    {"usb:001,004", u"Pixel 7", u"Google", u"Pixel"},
                    {"\\\\?\\usb#vid_04e8&pid_6860", u"  ", u"Samsung", u"Galaxy"}};
    const auto obj = [](const char* id, const char* parent, const char16_t* name, const char* pid) {
      TPortableObject o;
      o.id = id;
      o.parentId = parent;
      o.name = name;
      o.isFolder = true;
      o.persistentId = pid;
      return o;
    };
    // Children are keyed by device id and parent object id. usb:002,001 and Music (o11) get no
    // entry, which is what makes listing them fail.
    fake.children[{"usb:001,004", kPortableRootObjectId}] = {
        obj("s1", "DEVICE", u"Internal shared storage", "PSTORE1")};
    // Music stands before DCIM, so the search for P10 has to get past an entry whose persistent id
    // is empty.
    fake.children[{"usb:001,004", "s1"}] = {obj("o11", "s1", u"Music", ""), obj("o10", "s1", u"DCIM", "P10")};
    fake.children[{"usb:001,004", "o10"}] = {obj("o20", "o10", u"Camera", "P20")};
    fake.children[{"\\\\?\\usb#vid_04e8&pid_6860", kPortableRootObjectId}] = {
        obj("c1", "DEVICE", u"Card", "PC1")};
  }
};

std::string Show(const std::u16string& s) { return Utf16ToUtf8(s); }

}  // namespace

TEST(ShellPaths, DisplayPathToObjectPath) {
  TDeviceFixture f;
  // The result is the device id, a backslash and the id of the last object reached, not the chain
  // of ids: Pixel 7, s1, o10 gives "usb:001,004\o10". Names match in any case, and a device name
  // counts only as the first part of the path.
  const struct {
    std::u16string path, expected;
  } cases[] = {
      {u"Pixel 7", u"usb:001,004"},
      {u"pixel 7/internal SHARED storage/DCIM", u"usb:001,004\\o10"},
      {u"Pixel 7/Internal shared storage/DCIM/Camera/", u"usb:001,004\\o20"},
      // A level that is not there ends the walk at the last one found.
      {u"Pixel 7/Internal shared storage/Nope/Camera", u"usb:001,004\\s1"},
      {u"Pixel 7/Camera", u"usb:001,004"},
      {u"Galaxy/Card", u"\\\\?\\usb#vid_04e8&pid_6860\\c1"},
      {u"Nokia/Card", u""},
      {u"/home/ann/Pixel 7", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    const TShellPathResult r = DisplayPathToPortableObjectPath(&f.fake, c.path);
    // No match is not an error: "Nokia/Card" gives an empty path with ok() true.
    EXPECT_TRUE(r.ok()) << Show(c.path) << ": " << r.error;
    EXPECT_EQ(Show(r.path), Show(c.expected)) << Show(c.path);
  }
  EXPECT_EQ(DisplayPathToPortableObjectPath(nullptr, u"Pixel 7").path, u"");
}

TEST(ShellPaths, DisplayPathToShellPathAndBack) {
  TDeviceFixture f;
  // Unlike an object path, a shell path keeps the display names below the device and only turns
  // "/" into "\". "a b.jpg" is not in the fixture and still comes through, so those names need not
  // exist.
  const struct {
    std::u16string path, expected;
  } toShell[] = {
      {u"Pixel 7/Internal shared storage/DCIM", P + u"usb:001,004\\Internal shared storage\\DCIM"},
      {u"Pixel 7", P + u"usb:001,004"},
      {u"Galaxy/Card/a b.jpg", P + u"\\\\?\\usb#vid_04e8&pid_6860\\Card\\a b.jpg"},
      {u"/home/ann/Pixel 7", u"/home/ann/Pixel 7"},
      {u"Nokia/DCIM", u"Nokia/DCIM"},
      {u"relative/file.txt", u"relative/file.txt"},
  };
  for (const auto& c : toShell) {
    EXPECT_EQ(Show(DisplayPathToPortableShellPath(&f.fake, c.path).path), Show(c.expected)) << Show(c.path);
    EXPECT_EQ(Show(ToShellPath(&f.fake, c.path).path), Show(c.expected)) << Show(c.path);
    // Without a device manager nothing is a device path.
    EXPECT_EQ(ToShellPath(nullptr, c.path).path, c.path);
  }

  // The way back is fed persistent ids, matched in any case: PSTORE1, P10, P20 become the names of
  // s1, o10, o20. The Galaxy's id itself contains backslashes, so the device part can't simply be
  // cut at the first one. An unknown device or a bare prefix returns the input.
  const struct {
    std::u16string path, expected;
  } toDisplay[] = {
      {P + u"usb:001,004\\PSTORE1\\P10\\P20", u"Pixel 7/Internal shared storage/DCIM/Camera"},
      {P + u"USB:001,004\\pstore1\\p10", u"Pixel 7/Internal shared storage/DCIM"},
      // Ids that break off give the names up to the break.
      {P + u"usb:001,004\\PSTORE1\\P99\\P20", u"Pixel 7/Internal shared storage"},
      {P + u"usb:001,004", u"Pixel 7"},
      {P + u"usb:001,004\\", u"Pixel 7"},
      {P + u"\\\\?\\usb#vid_04e8&pid_6860\\PC1", u"Galaxy/Card"},
      {P + u"usb:009,009\\PSTORE1", P + u"usb:009,009\\PSTORE1"},
      {P, P},
      {u"/home/ann", u"/home/ann"},
      {u"::{20D04FE0-3AEA-1069-A2D8-08002B30309E}\\usb:001,004",
       u"::{20D04FE0-3AEA-1069-A2D8-08002B30309E}\\usb:001,004"},
  };
  for (const auto& c : toDisplay) {
    const TShellPathResult r = PortableShellPathToDisplayPath(&f.fake, c.path);
    EXPECT_TRUE(r.ok()) << Show(c.path) << ": " << r.error;
    EXPECT_EQ(Show(r.path), Show(c.expected)) << Show(c.path);
    EXPECT_EQ(PortableShellPathToDisplayPath(nullptr, c.path).path, c.path);
  }
}

TEST(ShellPaths, DeviceLayerFailuresReachTheCallerButNeverTouchFilePaths) {
  TDeviceFixture f;
  // Music cannot be listed: a lookup that has to go below it fails.
  const TShellPathResult below =
      DisplayPathToPortableObjectPath(&f.fake, u"Pixel 7/Internal shared storage/Music/x");
  // Compare "Nope" above: a missing name ends the walk with a partial path, but a failed listing
  // leaves the path empty, so no caller can take a parent folder for the target.
  EXPECT_FALSE(below.ok());
  EXPECT_TRUE(below.path.empty());

  // Set only after the Music check, because from here on the fake's own error replaces that of the
  // single folder.
  f.fake.failWith = "device manager gone";
  EXPECT_EQ(DisplayPathToPortableShellPath(&f.fake, u"Pixel 7/DCIM").error, "device manager gone");
  EXPECT_EQ(PortableShellPathToDisplayPath(&f.fake, P + u"usb:001,004\\P10").error, "device manager gone");
  const TShellPathResult file = ToShellPath(&f.fake, u"/home/ann/a.txt");
  EXPECT_TRUE(file.ok());
  EXPECT_EQ(file.path, u"/home/ann/a.txt");
}

TEST(ShellPaths, LongPathsAndOddNamesStayAsTheyAre) {
  TDeviceFixture f;
  // 6 + 300 = 306 units, more than the 260 of Windows' MAX_PATH, so a fixed buffer of that size
  // would cut it.
  const std::u16string longPath = u"/data/" + std::u16string(300, u'x');
  // The byte FF is not valid UTF-8 and becomes the lone unit DCFF. It has to survive, or the name
  // no longer converts back to the bytes on disk.
  const std::u16string oddName = Utf8ToUtf16("/data/bad\xff name");
  for (const std::u16string& p : {longPath, oddName}) EXPECT_EQ(ToShellPath(&f.fake, p).path, p);
}

// A name of blanks or tabs counts as missing and the fourth field replaces it. The third is no
// fallback: with only "Google" left the result is empty.
TEST(ShellPaths, DeviceDisplayName) {
  EXPECT_EQ(GetDeviceDisplayName({"1", u"Pixel 7", u"Google", u"Pixel"}), u"Pixel 7");
  EXPECT_EQ(GetDeviceDisplayName({"1", u" \t", u"Google", u"Pixel"}), u"Pixel");
  EXPECT_EQ(GetDeviceDisplayName({"1", u"", u"Google", u""}), u"");
}
