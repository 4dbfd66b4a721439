#pragma once
// The "ANSI" code page of the settings file and the debug log: Windows-1252.

#include <string>
#include <string_view>

namespace quarnel::platform {

std::u16string Cp1252ToUtf16(std::string_view bytes);
// Units without a Windows-1252 byte become '?'.
std::string Utf16ToCp1252(std::u16string_view text);
// True when every unit of the text has a Windows-1252 byte.
bool IsCp1252Representable(std::u16string_view text);

}  // namespace quarnel::platform
