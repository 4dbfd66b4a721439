/*
 * Checks the way from program arguments to startup values. TCommandLine separates switches from
 * positional paths, and ReadStartupValues gives each switch a text and a derived number. One table
 * test crosses the switches with a fixed list of values, and the other tests cover order,
 * relaunching, first-argument commands, quotes, batch mode, number parsing and undecodable bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "platform/cmdline/TCommandLine.h"
#include "platform/cmdline/TStartupValues.h"

using namespace quarnel::platform;

namespace {

// The list holds the arguments alone, without the program's name, so its first entry is already
// the first argument.
TCommandLine Args(std::vector<std::u16string> args) {
  return TCommandLine(std::move(args), u"/usr/bin/quarnel");
}

// The values every switch is tried with: absent, "--x=" and "--x=<value>".
const std::optional<std::u16string> kTried[] = {std::nullopt, u"",  u"0",  u"00",         u"1",
                                                u"yes",       u"2", u"-3", u"99999999999"};

// Expected derived value per tried value, one row per rule class.
using Row = std::array<int32_t, std::size(kTried)>;
// Only the text 1 switches these on; 2 does not.
const Row kOnWhenOne = {0, 0, 0, 0, 1, 0, 0, 0, 0};
// Any text that is not empty counts as given, even 0.
const Row kGiven = {0, 0, 1, 1, 1, 1, 1, 1, 1};
// Only the text 0 switches these off. It is compared as text, so 00 still means on, while an empty
// value counts as absent and takes the default.
const Row kOnUnlessZeroDefaultOn = {1, 1, 0, 1, 1, 1, 1, 1, 1};
const Row kOnUnlessZeroDefaultOff = {0, 0, 0, 1, 1, 1, 1, 1, 1};
const Row kNonZeroDefaultOff = {0, 0, 0, 0, 1, 0, 1, 1, 0};
// These are read as numbers, so 00 is off and -3 is on. Text that is no 32-bit number, such as yes
// or 99999999999, gives 0 even where the default is on.
const Row kNonZeroDefaultOn = {1, 1, 0, 0, 1, 0, 1, 1, 0};
const Row kNumber0 = {0, 0, 0, 0, 1, 0, 2, -3, 0};
// The number is passed on with its sign. Unlike in the on/off rows above, unreadable text falls
// back to the default, here 1.
const Row kNumber1 = {1, 1, 0, 0, 1, 1, 2, -3, 1};
const Row kNumber1920 = {1920, 1920, 0, 0, 1, 1920, 2, -3, 1920};
const Row kNumber1080 = {1080, 1080, 0, 0, 1, 1080, 2, -3, 1080};
// Switches that matter only through their text; the number stays 0.
const Row kNone = {0, 0, 0, 0, 0, 0, 0, 0, 0};

struct SwitchCase {
  const char16_t* name;
  const Row* expected;
};
// Has to keep the order of kSwitchTable, because the test pairs the two by index.
const SwitchCase kSwitches[] = {
    {u"debug", &kOnWhenOne},
    {u"configfolder", &kNone},
    {u"runningas", &kNone},
    {u"substlist", &kNone},
    {u"networklist", &kNone},
    {u"admin", &kOnWhenOne},
    {u"export", &kGiven},
    {u"exportfiletypes", &kGiven},
    {u"exportfolders", &kOnUnlessZeroDefaultOn},
    {u"exportfiles", &kOnUnlessZeroDefaultOn},
    {u"exportmftrecno", &kNonZeroDefaultOff},
    {u"exportalldates", &kNonZeroDefaultOff},
    {u"exportallsizes", &kNonZeroDefaultOff},
    {u"exportsplitfilename", &kNonZeroDefaultOff},
    {u"exportdrivecapacity", &kNonZeroDefaultOn},
    {u"exportpercentofparent", &kOnUnlessZeroDefaultOff},
    {u"exportmaxdepth", &kNumber0},
    {u"exportlimit", &kNumber0},
    {u"filter", &kNone},
    {u"filterexclude", &kNone},
    {u"filterfullpath", &kOnUnlessZeroDefaultOn},
    {u"sortby", &kNumber0},
    {u"sortbyfiletypes", &kNumber1},
    {u"dumpmftfile", &kGiven},
    {u"treemapimagefile", &kGiven},
    {u"treemapimagewidth", &kNumber1920},
    {u"treemapimageheight", &kNumber1080},
    {u"treemapimagegray", &kOnWhenOne},
    {u"treemapimagefreespace", &kOnWhenOne},
    {u"treemapimageshowallocated", &kOnWhenOne},
};

// Keeps the low byte of each unit, which is enough for the ASCII texts in failure messages.
std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(SwitchTable, EverySwitchByRuleAndValue) {
  // Stops the test on a mismatch, since the loop would otherwise compare the wrong rows or read
  // past the end of kSwitches.
  ASSERT_EQ(std::size(kSwitches), kSwitchCount);
  for (size_t s = 0; s < kSwitchCount; ++s) {
    const auto& def = kSwitchTable[s];
    ASSERT_EQ(static_cast<size_t>(def.id), s) << "table order";
    ASSERT_EQ(def.name, kSwitches[s].name);
    for (size_t v = 0; v < std::size(kTried); ++v) {
      std::vector<std::u16string> args = {u"/data"};
      // An absent switch is tried by adding no argument, an empty value by passing the name with a
      // bare "=".
      if (kTried[v]) args.push_back(u"--" + std::u16string(def.name) + u"=" + *kTried[v]);
      const auto value = ReadStartupValues(Args(args))[def.id];
      EXPECT_EQ(value.value, (*kSwitches[s].expected)[v])
          << Narrow(def.name) << " = " << (kTried[v] ? Narrow(*kTried[v]) : "(absent)");
      // The text is what the reader returns without a default: empty when absent or "=".
      EXPECT_EQ(value.text, kTried[v] ? *kTried[v] : u"");
    }
  }
}

TEST(SwitchReader, NamesValuesAndOrder) {
  const auto cl = Args({u"/home/ann/my data", u"--DEBUG", u"--filter=a", u"--x=1", u"/srv", u"--filter=b",
                        u"--Export=", u"--export=late.csv", u"--sortby=1"});
  EXPECT_EQ(cl.GetSwitchValue(u"debug"), u"1");   // no value means "1", name ignores case
  EXPECT_EQ(cl.GetSwitchValue(u"filter"), u"a");  // first occurrence wins
  EXPECT_EQ(cl.GetSwitchValue(u"export", u"d"),
            u"d");  // the first one is empty: the default, not the later one
  EXPECT_EQ(cl.GetSwitchValue(u"missing", u"dflt"), u"dflt");
  // Single-"/" arguments are paths; switches between them do not change their numbering.
  EXPECT_EQ(cl.GetPositionalParameter(1), u"/home/ann/my data");
  EXPECT_EQ(cl.GetPositionalParameter(2), u"/srv");
  EXPECT_EQ(cl.GetPositionalParameter(3), u"");
  // Numbering starts at 1, so 0 gives an empty text like a number past the last path, and not the
  // program.
  EXPECT_EQ(cl.GetPositionalParameter(0), u"");
  EXPECT_EQ(Args({u"--a=x=y"}).GetSwitchValue(u"a"), u"x=y");  // split at the first "="
}

TEST(SwitchReader, RelaunchSwitchesKeepOrderAndLeaveThePathOut) {
  const auto cl = Args({u"/data", u"--export=a b.csv", u"--sortby=1"});
  EXPECT_EQ(cl.GetSwitchesForRelaunch(), (std::vector<std::u16string>{u"--export=a b.csv", u"--sortby=1"}));
  // Each switch is quoted as a whole with a space before it, so the text can be appended to a
  // command and "a b.csv" stays in one argument.
  EXPECT_EQ(cl.GetSwitchesForRelaunchText(), u" \"--export=a b.csv\" \"--sortby=1\"");
  EXPECT_EQ(Args({u"/data"}).GetSwitchesForRelaunchText(), u"");
}

TEST(SwitchReader, FirstArgumentCommandsOnlyInFirstPlace) {
  using K = TFirstArgumentCommand::TKind;
  // The command needs a single dash and may be in any case. The language code is the argument
  // after it, or empty when there is none.
  struct Case {
    std::vector<std::u16string> args;
    K kind;
    std::u16string code;
  } cases[] = {
      {{u"-uninstall"}, K::Uninstall, u""},
      {{u"-UNINSTALL", u"/x"}, K::Uninstall, u""},
      {{u"-setlanguage", u"de"}, K::SetLanguage, u"de"},
      {{u"-SetLanguage"}, K::SetLanguage, u""},
      {{u"/x", u"-uninstall"}, K::None, u""},
      {{u"--debug", u"-setlanguage", u"de"}, K::None, u""},
      {{u"--uninstall"}, K::None, u""},
      {{}, K::None, u""},
  };
  for (const auto& c : cases) {
    const auto command = GetFirstArgumentCommand(Args(c.args));
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.languageCode, c.code);
  }
}

TEST(SwitchReader, FilterTextsConvertQuotesThenNormalise) {
  EXPECT_EQ(ConvertSingleQuotes(u"'my file'"), u"\"my file\"");
  EXPECT_EQ(ConvertSingleQuotes(u"it''s"), u"it's");
  EXPECT_EQ(ConvertSingleQuotes(u"a'"), u"a\"");
  // A pair of quotes is taken first, from the left, and gives one plain quote. The third stands
  // alone and becomes a double quote.
  EXPECT_EQ(ConvertSingleQuotes(u"'''"), u"'\"");

  // Built by append: g++ 12 warns falsely (-Wrestrict) on literal + std::u16string.
  const auto mark = [](std::u16string_view t) {
    std::u16string s(1, u'<');
    s.append(t).push_back(u'>');
    return s;
  };
  // The plus sign turns the lambda into a plain function pointer. The marks show that quotes are
  // converted before the function sees the text, while .text keeps what was typed.
  const auto values = ReadStartupValues(Args({u"--filter='a b'", u"--filterexclude=x"}), +mark);
  EXPECT_EQ(values[TSwitch::filter].derived, u"<\"a b\">");
  EXPECT_EQ(values[TSwitch::filter].text, u"'a b'");
  EXPECT_EQ(values[TSwitch::filterexclude].derived, u"<x>");
}

TEST(SwitchReader, BatchModeFromTheFourOutputSwitches) {
  // An empty file name counts as not given, so it does not start batch mode.
  EXPECT_FALSE(ReadStartupValues(Args({u"/data", u"--export="})).BatchMode);
  EXPECT_FALSE(ReadStartupValues(Args({u"/data", u"--admin"})).BatchMode);
  for (auto s :
       {u"--export=a.csv", u"--exportfiletypes=t.csv", u"--dumpmftfile=d.mft", u"--treemapimagefile=t.png"})
    EXPECT_TRUE(ReadStartupValues(Args({u"/data", s})).BatchMode) << Narrow(s);
}

TEST(SwitchReader, WholeNumbers) {
  // The range is exactly that of int32_t, so 2147483647 passes and 2147483648 fails. A sign is
  // allowed, but spaces, a lone sign and hexadecimal are not.
  struct Case {
    std::u16string_view text;
    std::optional<int32_t> value;
  } cases[] = {{u"0", 0},
               {u"-0", 0},
               {u"+7", 7},
               {u"2147483647", INT32_MAX},
               {u"-2147483648", INT32_MIN},
               {u"2147483648", {}},
               {u"", {}},
               {u"-", {}},
               {u" 1", {}},
               {u"1 ", {}},
               {u"0x10", {}}};
  for (const auto& c : cases) {
    // Starts with a number that no row expects, so a parse that reports success without storing a
    // result is noticed.
    int32_t v = 12345;
    EXPECT_EQ(ParseWholeNumber(c.text, v), c.value.has_value()) << Narrow(c.text);
    if (c.value) {
      EXPECT_EQ(v, *c.value);
    }
  }
}

TEST(SwitchReader, ArgvBytesRoundTripLosslessly) {
  const char* argv[] = {"quarnel", "/tmp/bad\xFFname", "--filter=\xC3\xA9"};
  // This form takes the first entry as the program, so the path after it is positional parameter
  // 1.
  const TCommandLine cl(3, argv);
  EXPECT_EQ(cl.Program(), u"quarnel");
  // The byte FF cannot occur in UTF-8. It is kept as the lone surrogate DC80 + (FF - 80) = DCFF,
  // from which the same byte can be restored.
  EXPECT_EQ(cl.GetPositionalParameter(1), (std::u16string(u"/tmp/bad") + char16_t(0xDC80 + 0x7F) + u"name"));
  EXPECT_EQ(cl.GetSwitchValue(u"filter"), u"é");
}
