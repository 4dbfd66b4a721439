#include <gtest/gtest.h>

#include "platform/text/CaseFold.h"
#include "platform/text/FoldTable.h"
#include "platform/text/IniString.h"

using namespace quarnel::platform;

namespace {

struct FoldTableTest : ::testing::Test {
  static void SetUpTestSuite() { InitializeFoldTable(); }
};

std::u16string Fold(std::u16string s) {
  FoldString(s);
  return s;
}

}  // namespace

TEST_F(FoldTableTest, PropertiesOverEveryUnit) {
  std::u16string all(65536, u'\0');
  for (unsigned u = 0; u < 65536; ++u) all[u] = static_cast<char16_t>(u);
  std::u16string folded = all;
  FoldString(folded);
  ASSERT_EQ(folded.size(), all.size());

  // The same rule as the engine's built table.
  TCaseTable engineRule;
  BuildUpperCaseTable(engineRule);
  FoldAccents(engineRule);
  EXPECT_TRUE(engineRule == FoldTable);

  std::u16string notIdempotent;
  for (unsigned u = 0; u < 65536; ++u) {
    const char16_t f = folded[u];
    if (FoldTable[f] != f) notIdempotent.push_back(static_cast<char16_t>(u));
    if (u < 128) {
      const bool upper = u >= 'A' && u <= 'Z';
      EXPECT_EQ(f, upper ? u + 32 : u) << u;
    }
    // Nothing folds to an accented letter of the list.
    EXPECT_EQ(std::u16string_view(u"àáâãäçèéêëìíîïñòóôõöùúûüýÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝ").find(f),
              std::u16string_view::npos)
        << u;
  }
  // Only units whose upper case is an ASCII letter fold again (dotless i, long s): the rule
  // forces the ASCII entries, not the values that reach them.
  EXPECT_EQ(notIdempotent, u"\u0131\u017F");
}

TEST_F(FoldTableTest, TheFiftyOneLettersAndExamples) {
  const std::u16string accented = u"àáâãäçèéêëìíîïñòóôõöùúûüýÿÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝ";
  ASSERT_EQ(accented.size(), 51u);
  EXPECT_EQ(Fold(accented), u"aaaaaceeeeiiiinooooouuuuy\u0178aaaaaceeeeiiiinooooouuuuy");
  EXPECT_EQ(Fold(u"Éclair"), u"eclair");
  EXPECT_EQ(Fold(u"ÉCOLE"), u"ecole");
  EXPECT_EQ(Fold(u"ß"), u"ß");
  EXPECT_EQ(Fold(u"ÑAñ"), u"nan");
  EXPECT_EQ(Fold(u"жЖ"), u"ЖЖ");
}

TEST(IniString, EncodeDecodeTable) {
  struct Case {
    std::u16string text, stored;
  } cases[] = {
      {u"plain ascii *.txt", u"plain ascii *.txt"},
      {u"", u""},
      {u"é", u"{UTF8}:C3A9"},
      {u"Größe €", u"{UTF8}:4772C3B6C39F6520E282AC"},
      {u"日本", u"{UTF8}:E697A5E69CAC"},
      {u"\U0001F600", u"{UTF8}:F09F9880"},
      // ASCII that looks like the encoded form is encoded too, so it reads back unchanged.
      {u"{UTF8}:41", u"{UTF8}:7B555446387D3A3431"},
      {u"{UTF8}:", u"{UTF8}:7B555446387D3A"},
      {u"{utf8}:41", u"{utf8}:41"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeIniString(c.text), c.stored);
    EXPECT_EQ(DecodeIniString(c.stored), c.text);
  }
}

TEST(IniString, DecodingOddStoredValues) {
  struct Case {
    std::u16string stored, text;
  } cases[] = {
      {u"{UTF8}:c3a9", u"é"},                     // lower-case digits
      {u"{utf8}:C3A9", u"{utf8}:C3A9"},           // the prefix is case-sensitive
      {u"{UTF8}:41G142", u"A\uFFFDB"},            // a pair that is no hex number: U+FFFD, never NUL
      {u"{UTF8}:00", std::u16string(1, u'\0')},   // a real 00 byte stays what it says
      {u"{UTF8}:414", u"A"},                      // a last single digit is ignored
      {u"{UTF8}:C3", u"\uFFFD"},                  // truncated sequence
      {u"{UTF8}:C341", u"\uFFFDA"},               // lead byte without its continuation
      {u"{UTF8}:C0AF", u"\uFFFD\uFFFD"},          // overlong
      {u"{UTF8}:EDA080", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {u"{UTF8}:FF", u"\uFFFD"},
      {u"{UTF8}:", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeIniString(c.stored), c.text);
}
