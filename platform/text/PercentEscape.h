#pragma once
// %HH escaping of bytes that would break a line-based text format.

#include <string>
#include <string_view>

namespace quarnel::platform {

// Control bytes, DEL, "%" and every byte of `specials` become %HH (upper-case hex).
std::string PercentEscape(std::string_view bytes, std::string_view specials);

// 0..15 for a hex digit, -1 otherwise.
int HexDigitValue(char32_t c);

}  // namespace quarnel::platform
