#include <gtest/gtest.h>

#include "platform/devices/TMtpPortableDevices.h"

namespace quarnel::platform {
namespace {

// Object ids come back from source texts and shell paths, so only the layer's own forms parse.
TEST(MtpDevices, ObjectIdsParseOnlyInTheirOwnForm) {
  struct TCase {
    const char* id;
    bool storage, object;
    uint32_t s, o;
  } cases[] = {
      {"s65537", true, false, 65537, 0},
      {"o65537.12", false, true, 65537, 12},
      {"o0.0", false, true, 0, 0},
      {"", false, false, 0, 0},
      {"s", false, false, 0, 0},
      {"s-1", false, false, 0, 0},
      {"s 1", false, false, 0, 0},
      {"s4294967296", false, false, 0, 0},  // beyond 32 bits
      {"o1", false, false, 0, 0},
      {"o1.", false, false, 0, 0},
      {"o.1", false, false, 0, 0},
      {"o1.2x", false, false, 0, 0},
      {"o1.4294967295", false, false, 0, 0},  // the storage root's marker is no object
      {"DEVICE", false, false, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.id);
    uint32_t s = 0, o = 0;
    EXPECT_EQ(ParseMtpStorageId(c.id, s), c.storage);
    if (c.storage) {
      EXPECT_EQ(s, c.s);
    }
    s = 0;
    EXPECT_EQ(ParseMtpObjectId(c.id, s, o), c.object);
    if (c.object) {
      EXPECT_EQ(s, c.s);
      EXPECT_EQ(o, c.o);
    }
  }
  TMtpPortableDevices mtp;
  std::string error;
  EXPECT_FALSE(mtp.ListChildren("usb:1,2", "../etc", error));
  EXPECT_NE(error.find("../etc"), std::string::npos);
}

// Runs only where an MTP device is plugged in and free to open.
TEST(MtpDevices, SmokeOnARealDevice) {
  TMtpPortableDevices mtp;
  std::string error;
  const auto devices = mtp.ListDevices(error);
  if (!devices || devices->empty()) GTEST_SKIP() << "no MTP device: " << error;
  for (const TPortableDeviceInfo& d : *devices) {
    SCOPED_TRACE(d.id);
    const auto top = mtp.ListChildren(d.id, kPortableRootObjectId, error);
    if (!top) continue;  // held by another program
    const auto storages = mtp.ListStorages(d.id, error);
    ASSERT_TRUE(storages) << error;
    ASSERT_EQ(storages->size(), top->size());
    for (const TPortableStorageInfo& s : *storages) EXPECT_LE(s.freeBytes, s.capacity);
    if (!top->empty()) {
      EXPECT_TRUE(mtp.ListChildren(d.id, top->front().id, error)) << error;
    }
    return;
  }
  GTEST_SKIP() << "no MTP device opens";
}

}  // namespace
}  // namespace quarnel::platform
