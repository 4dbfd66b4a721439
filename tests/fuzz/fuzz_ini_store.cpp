// The settings file reader and the key store on arbitrary text: whatever loads, saved,
// loaded again and saved again gives the same text and the same values.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ini/TIniFile.h"
#include "platform/store/TRegistryStore.h"

using namespace quarnel::platform;

namespace {

// Loaded from text, saved, loaded again: the second save gives the first one's text.
template <typename TStore>
void CheckRoundTrip(const TStore& a) {
  const std::string once = a.SaveToText();
  TStore b;
  b.LoadFromText(once);
  if (b.SaveToText() != once) __builtin_trap();
}

void CheckIni(std::string_view text) {
  TIniFile a;
  a.LoadFromText(text);
  CheckRoundTrip(a);
  TIniFile b;
  b.LoadFromText(a.SaveToText());
  for (const std::u16string& section : a.ReadSections())
    for (const std::u16string& key : a.ReadSection(section))
      if (a.ReadString(section, key, u"\x01") != b.ReadString(section, key, u"\x01")) __builtin_trap();
}

void CheckStore(std::string_view text) {
  TRegistryStore a;
  a.LoadFromText(text);
  CheckRoundTrip(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1)
    CheckStore(text);
  else
    CheckIni(text);
  return 0;
}
