#include "platform/text/IniString.h"

#include <string>

#include "platform/text/Utf.h"

namespace quarnel::platform {

namespace {

constexpr std::u16string_view kPrefix = u"{UTF8}:";

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Strict UTF-8: each maximal ill-formed part (bad lead byte, bad or missing continuation,
// overlong form, surrogate, past U+10FFFF) gives one U+FFFD, as Unicode recommends; unlike the
// lossless name conversion, which keeps such bytes.
std::u16string DecodeUtf8Strict(const std::string& bytes) {
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    char32_t cp = len == 2 ? b0 & 0x1F : len == 3 ? b0 & 0x0F : b0 & 0x07;
    size_t k = 1;
    for (; len && k < len && i + k < bytes.size(); ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (len == 0 || k < len) {
      out.push_back(0xFFFD);
      i += k;
      continue;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::u16string EncodeIniString(std::u16string_view text) {
  bool ascii = true;
  for (char16_t u : text) ascii = ascii && u < 0x80;
  // For ASCII the UTF-8 and Windows-1252 bytes agree; for anything else they differ.
  if (ascii && !text.starts_with(kPrefix)) return std::u16string(text);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out(kPrefix);
  for (char c : Utf16ToUtf8(text)) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::u16string DecodeIniString(std::u16string_view stored) {
  if (!stored.starts_with(kPrefix)) return std::u16string(stored);
  const std::u16string_view hex = stored.substr(kPrefix.size());
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    // 0xFF never occurs in UTF-8, so a bad pair becomes exactly one U+FFFD.
    bytes.push_back(hi < 0 || lo < 0 ? '\xFF' : static_cast<char>(hi * 16 + lo));
  }
  return DecodeUtf8Strict(bytes);
}

}  // namespace quarnel::platform
