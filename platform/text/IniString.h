#pragma once
// The settings-string form of texts that Windows-1252 cannot hold byte for byte: "{UTF8}:"
// followed by two upper-case hex digits per UTF-8 byte. Plain ASCII is stored as it stands,
// unless it begins with the prefix itself (then it is encoded too, so it reads back unchanged).

#include <string>
#include <string_view>

namespace quarnel::platform {

std::u16string EncodeIniString(std::u16string_view text);

// The value as read from the settings file (already converted from Windows-1252). Without the
// exact, case-sensitive prefix it is returned as it stands. Hex digits may be either case; a
// last single character is ignored; a pair that is not hex and malformed UTF-8 decode to
// U+FFFD (never to a NUL).
std::u16string DecodeIniString(std::u16string_view stored);

}  // namespace quarnel::platform
