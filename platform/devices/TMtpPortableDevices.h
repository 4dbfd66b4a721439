#pragma once
// The device layer over libmtp. Ids it hands out:
//   device:  "usb:<bus>,<device number>", stable while the device stays plugged in;
//   storage: "s<storage id>", the children of kPortableRootObjectId;
//   object:  "o<storage id>.<object id>", the storage is needed to list below an object.
// libmtp is not safe to call on one device from two threads, and its detection shares state
// between devices, so every call holds one lock: the GUI thread and a scan thread may both use
// the layer, one call at a time. Opened devices stay open until they are no longer detected.

#include <memory>
#include <mutex>

#include "platform/devices/TPortableDevices.h"

namespace quarnel::platform {

class TMtpPortableDevices : public TPortableDevices {
public:
  TMtpPortableDevices();
  ~TMtpPortableDevices() override;
  TMtpPortableDevices(const TMtpPortableDevices&) = delete;
  TMtpPortableDevices& operator=(const TMtpPortableDevices&) = delete;

  bool Available() const override { return true; }
  std::optional<std::vector<TPortableDeviceInfo>> ListDevices(std::string& error) override;
  std::optional<std::vector<TPortableStorageInfo>> ListStorages(const std::string& deviceId,
                                                                std::string& error) override;
  std::optional<std::vector<TPortableObject>> ListChildren(const std::string& deviceId,
                                                           const std::string& objectId,
                                                           std::string& error) override;

  struct TState;

private:
  std::mutex FLock;
  std::unique_ptr<TState> FState;
};

// The parts of an object id of this layer; false for anything else (outside input: ids come
// back from shell paths and source texts).
bool ParseMtpStorageId(const std::string& id, uint32_t& storage);
bool ParseMtpObjectId(const std::string& id, uint32_t& storage, uint32_t& object);

}  // namespace quarnel::platform
