/*
 * Translates between display paths, which name a device and its objects with slashes, and shell
 * paths, which hold a root prefix, a device id and backslash-separated parts. Both directions list
 * the devices and compare names or ids without regard to ASCII case. A path that matches no device
 * is no error: the lookup gives an empty result, and the shell and display conversions then return
 * their input unchanged.
 */
#include "platform/shell/ShellPaths.h"

#include "platform/text/Utf.h"

namespace quarnel::platform {

namespace {

constexpr char16_t kDisplaySeparator = u'/';
constexpr char16_t kShellSeparator = u'\\';
// A device id made on Windows begins with this, and holds further backslashes.
constexpr std::u16string_view kWindowsDevicePrefix = u"\\\\?\\";

// Only A to Z are folded, so "DCIM" equals "dcim" but "É" and "é" stay different.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Splits "a/b/c" into "a" and "b/c"; without a separator the whole path is the first part. from
// only moves where the search starts, and the first part still begins at index 0. Both views point
// into the caller's text.
std::pair<std::u16string_view, std::u16string_view> SplitFirst(std::u16string_view path, char16_t sep,
                                                               size_t from = 0) {
  const size_t at = path.find(sep, from);
  if (at == std::u16string_view::npos) return {path, {}};
  return {path.substr(0, at), path.substr(at + 1)};
}

bool IsBlank(std::u16string_view s) {
  for (char16_t c : s)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

TShellPathResult Unchanged(std::u16string_view path) { return {std::u16string(path), {}}; }
TShellPathResult Failed(std::string error) { return {{}, std::move(error)}; }

}  // namespace

std::u16string GetDeviceDisplayName(const TPortableDeviceInfo& device) {
  return IsBlank(device.friendlyName) ? device.description : device.friendlyName;
}

// The first match wins among equal names. The pointer leads into children, so it must not outlive
// that vector.
const TPortableObject* FindPortableObjectByName(const std::vector<TPortableObject>& children,
                                                std::u16string_view name) {
  for (const TPortableObject& o : children)
    if (SameIgnoringAsciiCase(o.name, name)) return &o;
  return nullptr;
}

// Turns persistent ids into names, appending each to out. The object's own id, not its persistent
// one, is what lists the next level. False means a listing failed, and out may then hold part of
// the path.
bool ResolvePortableObjectNames(TPortableDevices& devices, const std::string& deviceId,
                                std::u16string_view ids, const std::string& parent, std::u16string& out,
                                std::string& error) {
  std::string below = parent;
  while (!ids.empty()) {
    const auto [head, rest] = SplitFirst(ids, kShellSeparator);
    ids = rest;
    if (head.empty()) continue;
    const auto children = devices.ListChildren(deviceId, below, error);
    if (!children) return false;
    const TPortableObject* match = nullptr;
    for (const TPortableObject& o : *children)
      if (!o.persistentId.empty() && SameIgnoringAsciiCase(Utf8ToUtf16(o.persistentId), head)) {
        match = &o;
        break;
      }
    // An unknown id ends the walk with success, so out keeps the names found so far and the
    // remaining ids are dropped.
    if (!match) break;
    out += kDisplaySeparator;
    out += match->name;
    below = match->id;
  }
  return true;
}

// Gives the device id followed by the id of the deepest object matched, not one id per level. With
// DCIM as o1 and a.jpg inside it as o2, "Phone/DCIM/a.jpg" gives the device id, a backslash and
// "o2"; if a.jpg is not there, it ends in "o1".
TShellPathResult DisplayPathToPortableObjectPath(TPortableDevices* devices, std::u16string_view path) {
  // An absolute path is a file path, never a device's; asking the devices would only slow
  // every command down and let a device-layer hiccup break ordinary paths.
  if (!devices || path.empty() || path[0] == kDisplaySeparator) return {};
  const auto [deviceName, rest] = SplitFirst(path, kDisplaySeparator);
  if (IsBlank(deviceName)) return {};

  std::string error;
  const auto list = devices->ListDevices(error);
  if (!list) return Failed(error);
  for (const TPortableDeviceInfo& device : *list) {
    if (!SameIgnoringAsciiCase(GetDeviceDisplayName(device), deviceName)) continue;
    // A device that cannot be opened is passed over for the next one of that name.
    auto children = devices->ListChildren(device.id, kPortableRootObjectId, error);
    if (!children) continue;

    std::u16string result = Utf8ToUtf16(device.id);
    std::string found;
    std::u16string_view levels = rest;
    while (!levels.empty()) {
      const auto [name, more] = SplitFirst(levels, kDisplaySeparator);
      levels = more;
      if (name.empty()) continue;
      const TPortableObject* match = FindPortableObjectByName(*children, name);
      if (!match) break;
      found = match->id;
      // The last name needs no listing of its own children.
      if (levels.empty()) break;
      children = devices->ListChildren(device.id, found, error);
      // Once the device has been opened, a failed listing ends the lookup instead of trying the
      // next device of that name.
      if (!children) return Failed(error);
    }
    if (!found.empty()) {
      result += kShellSeparator;
      result += Utf8ToUtf16(found);
    }
    return {result, {}};
  }
  return {};
}

TShellPathResult DisplayPathToPortableShellPath(TPortableDevices* devices, std::u16string_view path) {
  const auto [first, rest] = SplitFirst(path, kDisplaySeparator);
  if (first.empty()) return Unchanged(path);
  // Only the device name is looked up, so the result is a bare device id. The rest is never
  // checked against the device: "Phone/DCIM/a" becomes the prefix, the id and "\DCIM\a".
  TShellPathResult id = DisplayPathToPortableObjectPath(devices, first);
  if (!id.ok()) return id;
  if (id.path.empty()) return Unchanged(path);
  std::u16string result(ShellDeviceRootPrefix);
  result += id.path;
  if (!rest.empty()) {
    result += kShellSeparator;
    for (char16_t c : rest) result += c == kDisplaySeparator ? kShellSeparator : c;
  }
  return {result, {}};
}

TShellPathResult PortableShellPathToDisplayPath(TPortableDevices* devices, std::u16string_view path) {
  if (!devices || path.substr(0, ShellDeviceRootPrefix.size()) != ShellDeviceRootPrefix)
    return Unchanged(path);
  const std::u16string_view tail = path.substr(ShellDeviceRootPrefix.size());
  const size_t idFrom =
      tail.substr(0, kWindowsDevicePrefix.size()) == kWindowsDevicePrefix ? kWindowsDevicePrefix.size() : 0;
  const auto [deviceId, ids] = SplitFirst(tail, kShellSeparator, idFrom);
  // Nothing follows the prefix, so there is no device to look for.
  if (deviceId.size() == idFrom) return Unchanged(path);

  std::string error;
  const auto list = devices->ListDevices(error);
  if (!list) return Failed(error);
  for (const TPortableDeviceInfo& device : *list) {
    if (!SameIgnoringAsciiCase(Utf8ToUtf16(device.id), deviceId)) continue;
    std::u16string result = GetDeviceDisplayName(device);
    if (!ResolvePortableObjectNames(*devices, device.id, ids, kPortableRootObjectId, result, error))
      return Failed(error);
    return {result, {}};
  }
  return Unchanged(path);
}

TShellPathResult ToShellPath(TPortableDevices* devices, std::u16string_view path) {
  return DisplayPathToPortableShellPath(devices, path);
}

}  // namespace quarnel::platform
