/*
 * Chooses the device layer the program talks to, and supplies a layer that refuses its listings
 * with one fixed error. A layer set through SetPortableDevices wins; otherwise the libmtp layer is
 * built on the first call that needs it and then kept.
 */
#include "platform/devices/TPortableDevices.h"

#include "platform/devices/TMtpPortableDevices.h"

namespace quarnel::platform {

namespace {

constexpr char kNoBackend[] = "portable devices are not available";
TPortableDevices* gDevices = nullptr;

}  // namespace

std::optional<std::vector<TPortableDeviceInfo>> TUnavailablePortableDevices::ListDevices(std::string& error) {
  error = kNoBackend;
  return std::nullopt;
}

std::optional<std::vector<TPortableStorageInfo>> TUnavailablePortableDevices::ListStorages(
    const std::string&, std::string& error) {
  error = kNoBackend;
  return std::nullopt;
}

std::optional<std::vector<TPortableObject>> TUnavailablePortableDevices::ListChildren(const std::string&,
                                                                                      const std::string&,
                                                                                      std::string& error) {
  error = kNoBackend;
  return std::nullopt;
}

TPortableDevices& PortableDevices() {
  if (gDevices) return *gDevices;
  static TMtpPortableDevices mtp;
  return mtp;
}
// The pointer is stored without a lock and must stay valid until it is replaced.
void SetPortableDevices(TPortableDevices* devices) { gDevices = devices; }

}  // namespace quarnel::platform
