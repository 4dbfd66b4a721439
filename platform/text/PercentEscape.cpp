/*
 * Makes raw bytes fit for line-based text, escaping the percent sign too so that an escape can't
 * be mistaken for literal text, and gives the value of a single hex digit.
 */
#include "platform/text/PercentEscape.h"

namespace quarnel::platform {

std::string PercentEscape(std::string_view bytes, std::string_view specials) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  // Unsigned, so that bytes from 0x80 up don't compare as negative and pass unchanged.
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F || c == '%' || specials.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  return -1;
}

}  // namespace quarnel::platform
