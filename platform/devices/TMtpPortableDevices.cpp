/*
 * Lists MTP devices, their storages and their objects through libmtp, handing out text ids that
 * later calls parse back into numbers. TState keeps the open device handles by id; Detect
 * refreshes that map, and Open looks a device up in it, detecting only when the id is unknown. The
 * listing methods take the lock, get a handle from TState, and copy libmtp's C structures into the
 * layer's own types before letting go of the lock. libmtp reports through an error stack on the
 * device, so the stack is cleared around calls to keep old errors out of later answers.
 */
#include "platform/devices/TMtpPortableDevices.h"

#include <libmtp.h>

#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <map>

#include "platform/DebugLog.h"
#include "platform/text/Utf.h"

namespace quarnel::platform {

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a TDateTime

// libmtp is a C library whose name strings come from malloc, so they need free and not delete.
struct TFreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using TMallocText = std::unique_ptr<char, TFreeDeleter>;

std::u16string Text(const char* s) { return s ? Utf8ToUtf16(s) : std::u16string(); }
std::u16string Text(const TMallocText& s) { return Text(s.get()); }

// Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal + std::to_string.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

// Bus 1 and device number 5 give "usb:1,5", which is also the key in TState::devices.
std::string DeviceId(const LIBMTP_raw_device_t& raw) {
  return Joined({"usb:", std::to_string(raw.bus_location), ",", std::to_string(raw.devnum)});
}

// Whole-string decimal number; anything else (sign, spaces, overflow) fails.
bool ParseNumber(std::string_view s, uint32_t& value) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first character that is no digit, so the end is compared too: "12x"
  // parses as 12 but is refused. The output may then already be written, so use it only on true.
  return ec == std::errc() && end == s.data() + s.size();
}

// The device's last errors, and the stack cleared for the next call.
std::string TakeErrors(LIBMTP_mtpdevice_t* dev, const char* fallback) {
  std::string text;
  for (LIBMTP_error_t* e = LIBMTP_Get_Errorstack(dev); e; e = e->next) {
    if (!text.empty()) text += "; ";
    text += e->error_text ? e->error_text : "unknown device error";
  }
  // Clearing frees the entries, so their texts are copied above first.
  LIBMTP_Clear_Errorstack(dev);
  return text.empty() ? fallback : text;
}

bool HasErrors(LIBMTP_mtpdevice_t* dev) { return LIBMTP_Get_Errorstack(dev) != nullptr; }

}  // namespace

bool ParseMtpStorageId(const std::string& id, uint32_t& storage) {
  return id.size() > 1 && id[0] == 's' && ParseNumber(std::string_view(id).substr(1), storage);
}

// "o65537.42" gives storage 65537 and object 42. The root constant is refused as an object number
// because it stands for the top of a storage, which has its own "s" id.
bool ParseMtpObjectId(const std::string& id, uint32_t& storage, uint32_t& object) {
  if (id.size() < 4 || id[0] != 'o') return false;
  const std::string_view rest = std::string_view(id).substr(1);
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return false;
  return ParseNumber(rest.substr(0, dot), storage) && ParseNumber(rest.substr(dot + 1), object) &&
         object != LIBMTP_FILES_AND_FOLDERS_ROOT;
}

// Owns the open handles. It does no locking itself, so FLock must be held for Detect, for Open and
// for as long as a returned handle is in use.
struct TMtpPortableDevices::TState {
  struct TOpened {
    LIBMTP_mtpdevice_t* device = nullptr;  // nullptr: detected but did not open
    TPortableDeviceInfo info;
  };
  std::map<std::string, TOpened> devices;  // by id, the devices of the last detection

  ~TState() {
    for (auto& [id, d] : devices)
      if (d.device) LIBMTP_Release_Device(d.device);
  }

  // Builds a new map beside the old one: with A and B held and B and C detected, B moves over, C
  // is opened and A is released. When detection fails, the old map and its handles stay as they
  // were.
  std::optional<std::string> Detect() {
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    const LIBMTP_error_number_t err = LIBMTP_Detect_Raw_Devices(&raw, &count);
    // No device attached is a normal result: the loop is skipped and the handles still held are
    // released below.
    if (err != LIBMTP_ERROR_NONE && err != LIBMTP_ERROR_NO_DEVICE_ATTACHED) {
      std::free(raw);
      return Joined({"cannot detect MTP devices (libmtp error ", std::to_string(static_cast<int>(err)), ")"});
    }
    std::map<std::string, TOpened> now;
    for (int i = 0; err == LIBMTP_ERROR_NONE && i < count; ++i) {
      const std::string id = DeviceId(raw[i]);
      auto kept = devices.find(id);
      // A device that did not open last time is not carried over, so each detection tries it
      // again.
      if (kept != devices.end() && kept->second.device) {
        now.emplace(id, kept->second);
        // Must leave the old map, or the release loop below would close the handle just carried
        // over.
        devices.erase(kept);
        continue;
      }
      TOpened d;
      d.info.id = id;
      d.info.protocol = u"MTP";
      std::u16string vendor = Text(raw[i].device_entry.vendor), product = Text(raw[i].device_entry.product);
      // Vendor and product joined by a blank, or just the one that is there; the device's own
      // model name replaces this if it can be read.
      d.info.description = vendor.empty() ? product : product.empty() ? vendor : vendor + u' ' + product;
      // Another program (a desktop file manager) may hold the device; it is listed but
      // nothing below it can be read until it opens.
      d.device = LIBMTP_Open_Raw_Device_Uncached(&raw[i]);
      if (d.device) {
        d.info.friendlyName = Text(TMallocText(LIBMTP_Get_Friendlyname(d.device)));
        d.info.manufacturer = Text(TMallocText(LIBMTP_Get_Manufacturername(d.device)));
        const std::u16string model = Text(TMallocText(LIBMTP_Get_Modelname(d.device)));
        if (!model.empty()) d.info.description = model;
        // Errors from the name queries are dropped here so that they do not show up in a later
        // call's message.
        LIBMTP_Clear_Errorstack(d.device);
      } else {
        DebugLog("MTP device " + id + " does not open");
      }
      now.emplace(id, std::move(d));
    }
    std::free(raw);
    for (auto& [id, gone] : devices)
      if (gone.device) LIBMTP_Release_Device(gone.device);
    devices = std::move(now);
    return std::nullopt;
  }

  // The handle stays owned by TState and must not be released by the caller. A known device
  // without a handle is refused without a new detection; ListDevices is what tries it again.
  LIBMTP_mtpdevice_t* Open(const std::string& id, std::string& error) {
    if (!devices.count(id)) {
      if (auto failed = Detect()) {
        error = *failed;
        return nullptr;
      }
    }
    const auto it = devices.find(id);
    if (it == devices.end()) {
      error = "the device " + id + " is not connected";
      return nullptr;
    }
    if (!it->second.device) {
      error = "the device " + id + " does not open (another program may be using it)";
      return nullptr;
    }
    return it->second.device;
  }
};

TMtpPortableDevices::TMtpPortableDevices() : FState(std::make_unique<TState>()) {
  static std::once_flag once;
  // LIBMTP_Init sets up library-wide state, so it runs once however many instances are made.
  std::call_once(once, [] { LIBMTP_Init(); });
}

// Defined here because destroying the unique_ptr needs the complete TState.
TMtpPortableDevices::~TMtpPortableDevices() = default;

std::optional<std::vector<TPortableDeviceInfo>> TMtpPortableDevices::ListDevices(std::string& error) {
  std::lock_guard lock(FLock);
  if (auto failed = FState->Detect()) {
    error = *failed;
    return std::nullopt;
  }
  std::vector<TPortableDeviceInfo> list;
  // Devices that did not open are listed too, without a friendly name. The order is that of the id
  // texts, so "usb:1,10" comes before "usb:1,2".
  for (const auto& [id, d] : FState->devices) list.push_back(d.info);
  return list;
}

std::optional<std::vector<TPortableStorageInfo>> TMtpPortableDevices::ListStorages(
    const std::string& deviceId, std::string& error) {
  std::lock_guard lock(FLock);
  LIBMTP_mtpdevice_t* dev = FState->Open(deviceId, error);
  if (!dev) return std::nullopt;
  // Read afresh each time: the free space changes.
  if (LIBMTP_Get_Storage(dev, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) {
    error = TakeErrors(dev, "cannot read the device's storages");
    return std::nullopt;
  }
  std::vector<TPortableStorageInfo> list;
  // The chain belongs to the device handle, so it is copied and not freed.
  for (LIBMTP_devicestorage_t* s = dev->storage; s; s = s->next) {
    TPortableStorageInfo info;
    info.objectId = Joined({"s", std::to_string(s->id)});
    info.name = Text(s->StorageDescription);
    if (info.name.empty()) info.name = Text(s->VolumeIdentifier);
    if (info.name.empty()) info.name = Utf8ToUtf16(Joined({"Storage ", std::to_string(s->id)}));
    info.capacity = s->MaxCapacity;
    info.freeBytes = s->FreeSpaceInBytes;
    list.push_back(std::move(info));
  }
  return list;
}

std::optional<std::vector<TPortableObject>> TMtpPortableDevices::ListChildren(const std::string& deviceId,
                                                                              const std::string& objectId,
                                                                              std::string& error) {
  std::vector<TPortableObject> list;
  if (objectId == kPortableRootObjectId) {
    // ListStorages takes FLock itself and the mutex is not recursive, so this branch must run
    // before the lock below.
    const auto storages = ListStorages(deviceId, error);
    if (!storages) return std::nullopt;
    for (const TPortableStorageInfo& s : *storages) {
      TPortableObject o;
      o.id = s.objectId;
      o.parentId = kPortableRootObjectId;
      o.name = s.name;
      o.isFolder = true;
      list.push_back(std::move(o));
    }
    return list;
  }

  // A storage id sets only storage and leaves parent at the root constant, so "s65537" lists the
  // top of that storage; an object id sets both.
  uint32_t storage = 0, parent = LIBMTP_FILES_AND_FOLDERS_ROOT;
  if (!ParseMtpStorageId(objectId, storage) && !ParseMtpObjectId(objectId, storage, parent)) {
    error = "not an object of an MTP device: " + objectId;
    return std::nullopt;
  }
  std::lock_guard lock(FLock);
  LIBMTP_mtpdevice_t* dev = FState->Open(deviceId, error);
  if (!dev) return std::nullopt;
  LIBMTP_Clear_Errorstack(dev);
  // libmtp answers this call only for devices opened uncached, as Detect does. The stack was
  // cleared just before, so an error found after it comes from this listing.
  LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(dev, storage, parent);
  // An empty folder and a failed listing both give no list; only the error stack tells them apart.
  if (!files && HasErrors(dev)) {
    error = TakeErrors(dev, "cannot list the object");
    return std::nullopt;
  }
  while (files) {
    // next is read before the node is destroyed; the loop frees the whole list this way.
    LIBMTP_file_t* next = files->next;
    TPortableObject o;
    o.id = Joined({"o", std::to_string(files->storage_id), ".", std::to_string(files->item_id)});
    o.parentId = objectId;
    o.name = Text(files->filename);
    o.isFolder = files->filetype == LIBMTP_FILETYPE_FOLDER;
    o.size = o.isFolder ? 0 : files->filesize;
    // Seconds become days: 43200 gives 25569.5, noon on 1970-01-01. Zero or less is treated as
    // unknown.
    o.modified = files->modificationdate > 0
                     ? kUnixEpochDays + static_cast<double>(files->modificationdate) / 86400.0
                     : 0;
    list.push_back(std::move(o));
    LIBMTP_destroy_file_t(files);
    files = next;
  }
  LIBMTP_Clear_Errorstack(dev);
  return list;
}

}  // namespace quarnel::platform
