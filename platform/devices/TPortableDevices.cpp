#include "platform/devices/TPortableDevices.h"

namespace quarnel::platform {

namespace {

constexpr char kNoBackend[] = "portable devices are not available in this build of Quarnel";
TUnavailablePortableDevices gUnavailable;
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

TPortableDevices& PortableDevices() { return gDevices ? *gDevices : gUnavailable; }
void SetPortableDevices(TPortableDevices* devices) { gDevices = devices; }

}  // namespace quarnel::platform
