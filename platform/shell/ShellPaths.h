#pragma once
// The path forms handed to desktop calls, and the two forms of a portable-device path:
//   display path: the device's display name, then "/" and the name of each level
//                 ("Pixel 7/Internal shared storage/DCIM"), as the device walk names records;
//   shell path:   ShellDeviceRootPrefix, the device id, then "\" and one component per level.
//                 Built here from the display names; handed in from outside (the command line)
//                 with the objects' persistent ids.
//   object path:  the device id, "\" and the id of the object the display path names (the
//                 device id alone for the device itself), what the device walk starts from.
// Long paths need no prefix on Linux, so an ordinary path is handed on as it is.
//
// Every conversion takes the device layer to ask, or nullptr while no device manager could be
// made (the main form's PortableDevicesAvailable); then nothing is ever a device path. Device
// names and ids compare ignoring the case of ASCII letters. Each call lists the devices afresh
// and keeps nothing. GUI thread (the device layer is not shared between threads).

#include <string>
#include <string_view>

#include "platform/devices/TPortableDevices.h"

namespace quarnel::platform {

inline constexpr std::u16string_view ShellDeviceRootPrefix = u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\";

// A converted path, or what the device layer reported when it failed (path then empty).
struct TShellPathResult {
  std::u16string path;
  std::string error;
  bool ok() const { return error.empty(); }
};

// The friendly name, or the description when the friendly name is blank.
std::u16string GetDeviceDisplayName(const TPortableDeviceInfo& device);

// The path as desktop calls get it: a device display path becomes its shell path, any other
// path stays as it is.
TShellPathResult ToShellPath(TPortableDevices* devices, std::u16string_view path);

// The device shell path of a display path, or the path unchanged when its first component
// names no device.
TShellPathResult DisplayPathToPortableShellPath(TPortableDevices* devices, std::u16string_view path);

// The display path of a shell path naming objects by persistent id; the path unchanged when it
// is no device shell path or its device is not connected. Ids that stop matching end the path
// at the last level found.
TShellPathResult PortableShellPathToDisplayPath(TPortableDevices* devices, std::u16string_view path);

// The object path of a display path; empty when no connected device that opens has that name.
// The levels are looked up by name one below the other; a level that is not there ends the
// walk, giving the last object found (the device alone when the first level is missing).
TShellPathResult DisplayPathToPortableObjectPath(TPortableDevices* devices, std::u16string_view path);

// The names below parent along a "\"-separated path of persistent ids, each after a "/",
// appended to out; stops at the first id that matches no child. False with error when a
// listing failed.
bool ResolvePortableObjectNames(TPortableDevices& devices, const std::string& deviceId,
                                std::u16string_view ids, const std::string& parent, std::u16string& out,
                                std::string& error);

// The first object of `children` named `name`; nullptr when there is none.
const TPortableObject* FindPortableObjectByName(const std::vector<TPortableObject>& children,
                                                std::u16string_view name);

}  // namespace quarnel::platform
