#include <gtest/gtest.h>

#include "platform/text/CaseFold.h"
#include "platform/text/Cp1252.h"
#include "platform/text/Utf.h"

using namespace quarnel::platform;

TEST(Utf, RoundTripsEveryByteString) {
  const std::string cases[] = {
      "plain.txt",
      "caf\xC3\xA9",              // valid 2-byte
      "\xF0\x9F\x98\x80 emoji",   // valid 4-byte
      "bad\xFF\xFEname",          // invalid bytes
      "\xC3",                     // truncated sequence at the end
      "\xC0\xAF",                 // overlong "/"
      "\xED\xA0\x80",             // encoded surrogate
      "\xF4\x90\x80\x80",         // past U+10FFFF
      "mix\xE2\x82\xAC\x80\xE2\x82",
  };
  for (const auto& bytes : cases) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(bytes)), bytes) << bytes;
  }
}

TEST(Utf, InvalidBytesBecomeEscapeUnits) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF"), (std::u16string{u'a', char16_t(0xDC80 + 0x7F)}));
  EXPECT_EQ(Utf8ToUtf16("\xC3\xA9"), u"é");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  // A lone surrogate that is not an escape (from NTFS) has no byte form of its own.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Cp1252, MapsTheHighRangeBothWays) {
  const std::string bytes = "\x80\x9F\xA0\xE9z";
  const std::u16string text = u"€Ÿ\u00A0éz";
  EXPECT_EQ(Cp1252ToUtf16(bytes), text);
  EXPECT_EQ(Utf16ToCp1252(text), bytes);
  EXPECT_EQ(Utf16ToCp1252(u"日本"), "??");
  EXPECT_TRUE(IsCp1252Representable(u"Größe €"));
  EXPECT_FALSE(IsCp1252Representable(u"Ж"));
}

TEST(CaseFold, TableRules) {
  TCaseTable t;
  BuildUpperCaseTable(t);
  FoldAccents(t);
  struct Case { char16_t in, out; } cases[] = {
      {u'a', u'a'}, {u'Z', u'z'}, {u'é', u'e'}, {u'É', u'e'}, {u'ñ', u'n'}, {u'Ý', u'y'},
      {u'ß', u'ß'},                  // one unit in, one out
      {u'ж', u'Ж'},                  // other letters: upper case
      {u'ÿ', u'Ÿ'},                  // ÿ's upper case is not in the accent list
      {u'1', u'1'}, {char16_t(0xD800), char16_t(0xD800)},
  };
  for (auto c : cases) EXPECT_EQ(t[c.in], c.out) << int(c.in);
  // Only the ASCII letters are forced to lower case: a unit whose upper case is an ASCII
  // letter keeps that upper-case letter, so it never equals the plain letter.
  EXPECT_EQ(t[u'ı'], u'I');
}
