/*
 * Converts by number, since bytes and code units agree everywhere except 0x80..0x9F, where kHigh
 * serves both directions. Utf16ToCp1252 and IsCp1252Representable share ByteOf, so the check is
 * true exactly when the conversion substitutes nothing.
 */
#include "platform/text/Cp1252.h"

namespace quarnel::platform {

namespace {

// 0x80..0x9F; the five bytes Windows leaves undefined map to the same C1 control, as Windows does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int ByteOf(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  // The position gives the byte: U+2019 stands at index 18, so it becomes 0x92. U+0085 is not in
  // the table and yields -1.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u) return 0x80 + i;
  return -1;
}

}  // namespace

std::u16string Cp1252ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
  }
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    const int b = ByteOf(u);
    // A surrogate pair becomes two question marks, one per unit.
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

bool IsCp1252Representable(std::u16string_view text) {
  for (char16_t u : text)
    if (ByteOf(u) < 0) return false;
  return true;
}

}  // namespace quarnel::platform
