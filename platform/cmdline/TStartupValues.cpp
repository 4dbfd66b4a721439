/*
 * Turns switch texts into typed start-up values by way of one table. ReadStartupValues walks the
 * table, DeriveSwitchValue asks the command line for the switch and applies the rule of its row,
 * and the result lands in the slot numbered by its TSwitch. Batch mode is worked out from the
 * stored texts, so it has to come after the loop. StartupValues holds one shared instance, which
 * nothing here fills or locks.
 */
#include "platform/cmdline/TStartupValues.h"

#include <limits>

namespace quarnel::platform {

using R = TSwitchRule;
using S = TSwitch;

// Rows must stand in the order of TSwitch, because SwitchDef uses the enum value as the row index.
// The default text decides what an absent switch means: filterfullpath is then on, since an empty
// text is not "0", while exportpercentofparent reads "0" and is off.
const std::array<TSwitchDef, kSwitchCount> kSwitchTable = {{
    {S::debug, u"debug", R::OnWhenOne, u""},
    {S::configfolder, u"configfolder", R::ReadWhereUsed, u""},
    {S::runningas, u"runningas", R::ReadWhereUsed, u""},
    {S::substlist, u"substlist", R::ReadWhereUsed, u""},
    {S::networklist, u"networklist", R::ReadWhereUsed, u""},
    {S::admin, u"admin", R::OnWhenOne, u""},
    {S::export_, u"export", R::Given, u""},
    {S::exportfiletypes, u"exportfiletypes", R::Given, u""},
    {S::exportfolders, u"exportfolders", R::OnUnlessZero, u"1"},
    {S::exportfiles, u"exportfiles", R::OnUnlessZero, u"1"},
    {S::exportmftrecno, u"exportmftrecno", R::OnWhenNonZeroNumber, u"0"},
    {S::exportalldates, u"exportalldates", R::OnWhenNonZeroNumber, u"0"},
    {S::exportallsizes, u"exportallsizes", R::OnWhenNonZeroNumber, u"0"},
    {S::exportsplitfilename, u"exportsplitfilename", R::OnWhenNonZeroNumber, u"0"},
    {S::exportdrivecapacity, u"exportdrivecapacity", R::OnWhenNonZeroNumber, u"1"},
    {S::exportpercentofparent, u"exportpercentofparent", R::OnUnlessZero, u"0"},
    {S::exportmaxdepth, u"exportmaxdepth", R::Number, u"0", 0},
    {S::exportlimit, u"exportlimit", R::Number, u"0", 0},
    {S::filter, u"filter", R::Filter, u""},
    {S::filterexclude, u"filterexclude", R::Filter, u""},
    {S::filterfullpath, u"filterfullpath", R::OnUnlessZero, u""},
    {S::sortby, u"sortby", R::Number, u"", 0},
    {S::sortbyfiletypes, u"sortbyfiletypes", R::Number, u"", 1},
    {S::dumpmftfile, u"dumpmftfile", R::Given, u""},
    {S::treemapimagefile, u"treemapimagefile", R::Given, u""},
    {S::treemapimagewidth, u"treemapimagewidth", R::Number, u"1920", 1920},
    {S::treemapimageheight, u"treemapimageheight", R::Number, u"1080", 1080},
    {S::treemapimagegray, u"treemapimagegray", R::OnWhenOne, u"0"},
    {S::treemapimagefreespace, u"treemapimagefreespace", R::OnWhenOne, u"0"},
    {S::treemapimageshowallocated, u"treemapimageshowallocated", R::OnWhenOne, u"0"},
}};

const TSwitchDef& SwitchDef(TSwitch id) { return kSwitchTable[static_cast<size_t>(id)]; }

bool ParseWholeNumber(std::u16string_view text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i == text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    n = n * 10 + (text[i] - u'0');
    // The bound is one above the int32 maximum so that -2147483648 gets through; +2147483648 is
    // refused once the sign is applied. Testing after each digit also keeps n far from overflowing
    // 64 bits.
    if (n > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<int32_t>::max() || n < std::numeric_limits<int32_t>::min()) return false;
  value = static_cast<int32_t>(n);
  return true;
}

TSwitchValue DeriveSwitchValue(const TSwitchDef& def, const TCommandLine& commandLine,
                               TFilterNormalizer normalizeFilter) {
  TSwitchValue v;
  v.text = commandLine.GetSwitchValue(def.name);
  // text keeps what was really given, while read may hold the default: without
  // --treemapimagewidth, Given() is false and value is still 1920.
  const std::u16string read =
      def.defaultText.empty() ? v.text : commandLine.GetSwitchValue(def.name, def.defaultText);
  int32_t number = 0;
  switch (def.rule) {
    case R::ReadWhereUsed:
      break;
    case R::OnWhenOne:
      v.value = read == u"1";
      break;
    case R::Given:
      v.value = !read.empty();
      break;
    case R::OnUnlessZero:
      v.value = read != u"0";
      break;
    case R::OnWhenNonZeroNumber:
      v.value = ParseWholeNumber(read, number) && number != 0;
      break;
    case R::Number:
      // The fallback serves a text that is no number: --sortbyfiletypes=abc gives 1, and so does
      // leaving the switch out, as its default text is empty.
      v.value = ParseWholeNumber(read, number) ? number : def.fallback;
      break;
    case R::Filter:
      // Quotes are converted first, so the normaliser sees the double quotes.
      v.derived = ConvertSingleQuotes(read);
      if (normalizeFilter) v.derived = normalizeFilter(v.derived);
      break;
  }
  return v;
}

TStartupValues ReadStartupValues(const TCommandLine& commandLine, TFilterNormalizer normalizeFilter) {
  TStartupValues values;
  for (const auto& def : kSwitchTable) values[def.id] = DeriveSwitchValue(def, commandLine, normalizeFilter);
  values.BatchMode = values[S::export_].Given() || values[S::exportfiletypes].Given() ||
                     values[S::dumpmftfile].Given() || values[S::treemapimagefile].Given();
  return values;
}

TStartupValues& StartupValues() {
  static TStartupValues values;
  return values;
}

}  // namespace quarnel::platform
