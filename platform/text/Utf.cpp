/*
 * Converts both ways between byte strings and UTF-16, one code point at a time. AppendUtf8AsUtf16
 * lets ValidSequenceLength judge each non-ASCII byte and writes an escape unit for a byte it
 * rejects; AppendUtf16AsUtf8 turns such units back into single bytes. The two functions that
 * return a string wrap the appending ones around a fresh one.
 */
#include "platform/text/Utf.h"

namespace quarnel::platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC80;

// Length of the valid UTF-8 sequence at s[i], 0 when the byte there starts none.
size_t ValidSequenceLength(std::string_view s, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t n;
  // The smallest value that needs n bytes; a smaller result is an overlong form. C0 AF decodes to
  // 0x2F, below 0x80, and is rejected.
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before b(k) could read past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool IsEscapedByte(char16_t unit) { return unit >= kEscapeBase && unit <= kEscapeBase + 0x7F; }

void AppendUtf8AsUtf16(std::string_view s, std::u16string& out) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {  // fast path for the common ASCII names
      out.push_back(c);
      ++i;
      continue;
    }
    char32_t cp;
    const size_t n = ValidSequenceLength(s, i, cp);
    if (n == 0) {
      // Only this one byte is escaped and the scan resumes at the next, so a broken sequence can
      // give several units. Byte 0xE9 becomes 0xDC80 + 0x69 = 0xDCE9.
      out.push_back(static_cast<char16_t>(kEscapeBase + (c - 0x80)));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  AppendUtf8AsUtf16(bytes, out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view t) {
  std::string out;
  AppendUtf16AsUtf8(t, out);
  return out;
}

void AppendUtf16AsUtf8(std::u16string_view t, std::string& out) {
  out.reserve(out.size() + t.size());
  auto put = [&](char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t u = t[i];
    // Pairs have to be tested before IsEscapedByte, because a low half can lie in the escape
    // range: U+1F480 is D83D DC80, and its second unit alone would come out as byte 0x80.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      put(0x10000 + ((char32_t(u) - 0xD800) << 10) + (t[i + 1] - 0xDC00));
      ++i;
    } else if (IsEscapedByte(u)) {
      out.push_back(static_cast<char>(0x80 + (u - kEscapeBase)));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A lone surrogate that no Linux name produced (from an NTFS volume, say): U+FFFD.
      put(0xFFFD);
    } else {
      put(u);
    }
  }
}

}  // namespace quarnel::platform
