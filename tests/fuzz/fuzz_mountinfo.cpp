// The mount table parser and the escapes of mount fields and udev labels on arbitrary text:
// nothing may read outside its input, and decoding never makes text longer.

#include <cstdint>
#include <string_view>

#include "platform/drives/MountInfo.h"
#include "platform/drives/VolumeLabel.h"

using namespace quarnel::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ParseMountInfo(text);
  if (DecodeMountEscapes(text).size() > size) __builtin_trap();
  if (DecodeUdevEscapes(text).size() > size) __builtin_trap();
  return 0;
}
