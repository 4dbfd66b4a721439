// The UTF-8 and Windows-1252 converters on arbitrary bytes: every byte string comes back
// unchanged through UTF-16, and text that Windows-1252 can hold comes back from it.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/Cp1252.h"
#include "platform/text/Utf.h"

using namespace quarnel::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = Utf8ToUtf16(bytes);
  if (Utf16ToUtf8(text) != bytes) __builtin_trap();
  std::u16string appended = u"x";
  AppendUtf8AsUtf16(bytes, appended);
  if (appended.substr(1) != text) __builtin_trap();
  // Every byte has a Windows-1252 reading (the five unassigned ones included).
  const std::u16string ansi = Cp1252ToUtf16(bytes);
  if (IsCp1252Representable(ansi) && Utf16ToCp1252(ansi) != bytes) __builtin_trap();
  // Arbitrary UTF-16 (lone surrogates too) converts both ways without failing.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  const std::string utf8 = Utf16ToUtf8(units);
  (void)Utf8ToUtf16(utf8);
  const std::string cp = Utf16ToCp1252(units);
  if (cp.size() != units.size()) __builtin_trap();
  if (IsCp1252Representable(units) && Cp1252ToUtf16(cp) != units) __builtin_trap();
  return 0;
}
