/*
 * Checks how byte counts, attribute bits, extensions and right-to-left text are turned into or
 * judged for display. Size cases run through one table that crosses units, decimals and the limits
 * of 64 bits, then again with German separators and with translated unit names. The translation
 * hook is shared by the whole process, so the test that sets it must also reset it. The remaining
 * tests probe both sides of each limit.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cstdint>
#include <limits>

#include "QtPrinters.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/Translate.h"

using namespace quarnel::mainwindow;

namespace {

// Locales are passed explicitly, so the expected separators do not depend on the machine's
// settings.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

struct SizeCase {
  TDisplayUnit unit;
  int decimals;
  uint64_t count;
  const char* expected;
};

}  // namespace

TEST(FormatSize, EveryUnitDecimalsAndBoundaries) {
  using U = TDisplayUnit;
  // The unit is chosen from the exact count before rounding: MB - 1 is still below the switch
  // point, and 1023.999 KB then rounds to "1,024.0 KB". The largest count divided by 2^40 rounds
  // to 2^24, or 16,777,216 TB. In bytes, 2^53 + 1 must keep its last digit, which a double would
  // lose, so that path has to stay in integers.
  const SizeCase cases[] = {
      // Dynamic: the unit follows the count; switch points at each power of 1024.
      {U::Dynamic, 1, 0, "0"},
      {U::Dynamic, 1, 1, "1 bytes"},
      {U::Dynamic, 1, 1023, "1,023 bytes"},
      {U::Dynamic, 1, 1024, "1.0 KB"},
      {U::Dynamic, 1, MB - 1, "1,024.0 KB"},
      {U::Dynamic, 1, MB, "1.0 MB"},
      {U::Dynamic, 1, GB - 1, "1,024.0 MB"},
      {U::Dynamic, 1, GB, "1.0 GB"},
      {U::Dynamic, 1, TB - 1, "1,024.0 GB"},
      {U::Dynamic, 1, TB, "1.0 TB"},
      {U::Dynamic, 1, kMax, "16,777,216.0 TB"},
      {U::Dynamic, 0, 1600, "2 KB"},
      {U::Dynamic, 4, 1600, "1.5625 KB"},
      {U::Dynamic, 2, 1536, "1.50 KB"},
      {U::Dynamic, 3, 5 * GB / 2, "2.500 GB"},
      // Bytes: exact, with separators, no unit word.
      {U::Bytes, 1, 0, "0"},
      {U::Bytes, 1, 1, "1"},
      {U::Bytes, 1, TB, "1,099,511,627,776"},
      {U::Bytes, 1, (uint64_t(1) << 53) + 1, "9,007,199,254,740,993"},
      {U::Bytes, 1, kMax - 1, "18,446,744,073,709,551,614"},
      {U::Bytes, 1, kMax, "18,446,744,073,709,551,615"},
      // Fixed units: every count in that unit, 0 included.
      {U::KB, 1, 0, "0.0 KB"},
      {U::KB, 1, 1, "0.0 KB"},
      {U::KB, 1, 1023, "1.0 KB"},
      {U::KB, 0, GB, "1,048,576 KB"},
      {U::MB, 1, 0, "0.0 MB"},
      {U::MB, 2, MB + MB / 4, "1.25 MB"},
      {U::MB, 1, TB, "1,048,576.0 MB"},
      {U::GB, 2, 0, "0.00 GB"},
      {U::GB, 2, 5000000, "0.00 GB"},
      {U::GB, 2, GB, "1.00 GB"},
      {U::GB, 1, kMax, "17,179,869,184.0 GB"},
      {U::TB, 1, 0, "0.0 TB"},
      {U::TB, 3, TB / 2, "0.500 TB"},
      {U::TB, 1, kMax, "16,777,216.0 TB"},
      // Out-of-range decimals are clamped to 0..4.
      {U::KB, 9, 1600, "1.5625 KB"},
      {U::KB, -1, 1600, "2 KB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSize(c.count, c.unit, c.decimals, kEnglish), QString::fromLatin1(c.expected))
        << "unit " << int(c.unit) << " decimals " << c.decimals << " count " << c.count;
  }
}

TEST(FormatSize, FollowsTheLocaleSeparators) {
  EXPECT_EQ(FormatSize(MB - 1, TDisplayUnit::Dynamic, 1, kGerman), "1.024,0 KB");
  EXPECT_EQ(FormatSize(kMax, TDisplayUnit::Bytes, 1, kGerman), "18.446.744.073.709.551.615");
  // The word "bytes" stays English because only the separators come from the locale; unit names
  // come from the translation function.
  EXPECT_EQ(FormatSize(1023, TDisplayUnit::Dynamic, 1, kGerman), "1.023 bytes");
}

TEST(FormatSize, UnitNamesGoThroughTheCatalogue) {
  // Stands in for a catalogue: two unit names are changed and any other text passes through.
  SetTranslateFunction([](const char* english) {
    const QString e = QString::fromUtf8(english);
    if (e == "bytes") return QStringLiteral("Bytes");
    if (e == "KB") return QStringLiteral("kB");
    return e;
  });
  EXPECT_EQ(FormatSize(5, TDisplayUnit::Dynamic, 1, kEnglish), "5 Bytes");
  EXPECT_EQ(FormatSize(2048, TDisplayUnit::Dynamic, 1, kEnglish), "2.0 kB");
  // The Bytes unit prints no word, so the translation must not show up here.
  EXPECT_EQ(FormatSize(5, TDisplayUnit::Bytes, 1, kEnglish), "5");
  // An empty function restores the English texts; without this, later tests in the same process
  // would see the altered names.
  SetTranslateFunction({});
  EXPECT_EQ(FormatSize(2048, TDisplayUnit::Dynamic, 1, kEnglish), "2.0 KB");
}

TEST(DisplayText, AttributeLetters) {
  // Letters come out in ascending bit order: 0x827 is 0x1 + 0x2 + 0x4 + 0x20 + 0x800, giving R, H,
  // S, A and C. Bits without a letter, such as 0x10 and 0x1000, add nothing.
  const std::pair<uint32_t, const char*> cases[] = {
      {0x21, "RA"}, {0x827, "RHSAC"}, {0x10, ""}, {0, ""}, {0x40, "D"}, {0xFFFFFFFF, "RHSADC"}, {0x1000, ""},
  };
  for (const auto& [bits, letters] : cases) EXPECT_EQ(GetAttributeLetters(bits), letters) << bits;
}

TEST(DisplayText, ExtensionWorthALookup) {
  EXPECT_FALSE(IsValidExtension(u""));
  EXPECT_TRUE(IsValidExtension(u"a"));
  // Fifteen characters are the longest accepted; the sixteenth below tips it over.
  EXPECT_TRUE(IsValidExtension(u"abcdefghijklmno"));
  EXPECT_FALSE(IsValidExtension(u"abcdefghijklmnop"));
}

TEST(DisplayText, ArabicScript) {
  EXPECT_FALSE(ContainsArabicScript(u""));
  EXPECT_FALSE(ContainsArabicScript(u"plain latin"));
  // Hebrew also runs right to left, so direction alone must not count as Arabic script.
  EXPECT_FALSE(ContainsArabicScript(u"\u05E9\u05DC\u05D5\u05DD"));       // Hebrew
  EXPECT_TRUE(ContainsArabicScript(u"\u0641\u0627\u0631\u0633\u06CC"));  // Persian
  // One Arabic character anywhere is enough, even after Latin text.
  EXPECT_TRUE(ContainsArabicScript(u"x\u0750"));
  EXPECT_TRUE(ContainsArabicScript(u"\uFEFC"));
  EXPECT_FALSE(ContainsArabicScript(u"\uFEFD\uFC40\u0700"));  // just past the blocks
}
