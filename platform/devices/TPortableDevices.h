#pragma once
// The portable media devices (MTP/PTP) as the device layer sees them: the attached devices,
// their storages with sizes, and the objects below an object. PortableDevices() is the libmtp
// layer (TMtpPortableDevices.h) unless a test hands in another; TFakePortableDevices is a
// scripted one.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::platform {

struct TPortableDeviceInfo {
  std::string id;  // stable while the device stays attached
  std::u16string friendlyName, manufacturer, description;
  std::u16string protocol{};  // "MTP ...", "PTP ..."; the source list offers only those two
};

struct TPortableStorageInfo {
  std::string objectId;
  std::u16string name;
  uint64_t capacity = 0, freeBytes = 0;
};

// The object id of a device's root; its children are the storages.
inline constexpr char kPortableRootObjectId[] = "DEVICE";

struct TPortableObject {
  std::string id, parentId;
  std::u16string name;  // the stored file name where the device has one, else the object's name
  // Stays the same across connections, unlike id on some devices; empty when the device does
  // not tell. Device shell paths handed in from outside name objects by it.
  std::string persistentId;
  bool isFolder = false;
  uint64_t size = 0;
  double modified = 0;  // TDateTime, UTC; 0 when the device does not say
};

// The program's layer is called from the GUI thread and from scan threads, so it serialises
// its own calls; TFakePortableDevices is for one thread.
class TPortableDevices {
public:
  virtual ~TPortableDevices() = default;
  virtual bool Available() const = 0;
  // Nothing (with error) when the devices cannot be listed.
  virtual std::optional<std::vector<TPortableDeviceInfo>> ListDevices(std::string& error) = 0;
  virtual std::optional<std::vector<TPortableStorageInfo>> ListStorages(const std::string& deviceId,
                                                                        std::string& error) = 0;
  virtual std::optional<std::vector<TPortableObject>> ListChildren(const std::string& deviceId,
                                                                   const std::string& objectId,
                                                                   std::string& error) = 0;
};

class TUnavailablePortableDevices : public TPortableDevices {
public:
  bool Available() const override { return false; }
  std::optional<std::vector<TPortableDeviceInfo>> ListDevices(std::string& error) override;
  std::optional<std::vector<TPortableStorageInfo>> ListStorages(const std::string&,
                                                                std::string& error) override;
  std::optional<std::vector<TPortableObject>> ListChildren(const std::string&, const std::string&,
                                                           std::string& error) override;
};

// A scripted set of devices: storages and children keyed by device id (and object id).
class TFakePortableDevices : public TPortableDevices {
public:
  std::vector<TPortableDeviceInfo> devices;
  std::map<std::string, std::vector<TPortableStorageInfo>> storages;
  std::map<std::pair<std::string, std::string>, std::vector<TPortableObject>> children;
  std::string failWith;  // when set, every call fails with it
  // Called before each listing of children, so a test can change the tables (an object
  // vanishes, the device goes) or cancel a scan midway.
  std::function<void(const std::string& deviceId, const std::string& objectId)> onListChildren;

  bool Available() const override { return true; }
  std::optional<std::vector<TPortableDeviceInfo>> ListDevices(std::string& error) override {
    if (!failWith.empty()) return Fail(error);
    return devices;
  }
  std::optional<std::vector<TPortableStorageInfo>> ListStorages(const std::string& deviceId,
                                                                std::string& error) override {
    const auto it = storages.find(deviceId);
    if (!failWith.empty() || it == storages.end()) return Fail(error);
    return it->second;
  }
  std::optional<std::vector<TPortableObject>> ListChildren(const std::string& deviceId,
                                                           const std::string& objectId,
                                                           std::string& error) override {
    if (onListChildren) onListChildren(deviceId, objectId);
    const auto it = children.find({deviceId, objectId});
    if (!failWith.empty() || it == children.end()) return Fail(error);
    return it->second;
  }

private:
  std::nullopt_t Fail(std::string& error) const {
    error = failWith.empty() ? std::string("no such device or object") : failWith;
    return std::nullopt;
  }
};

TPortableDevices& PortableDevices();
void SetPortableDevices(TPortableDevices* devices);  // not owned; nullptr restores the default

}  // namespace quarnel::platform
