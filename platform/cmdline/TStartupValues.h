#pragma once
// The program-wide start-up values: the switch texts with their derived values, and the run's
// mode, theme and language. Written by the entry before any other thread exists; afterwards
// changed only by the export-options dialog (the nine export values), the tweaks dialog
// (UseClassicTheme) and the language command (LanguageCode), all on the GUI thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cmdline/TCommandLine.h"

namespace quarnel::platform {

// How a switch text becomes its derived value. Comparisons with literals are case-sensitive;
// a number is the whole text as a signed 32-bit decimal number.
enum class TSwitchRule {
  ReadWhereUsed,        // no derived value (configfolder, runningas, substlist, networklist)
  OnWhenOne,            // on only when the text (read with the default) equals "1"
  Given,                // on when the text is not empty
  OnUnlessZero,         // on unless the text (read with the default) equals "0"
  OnWhenNonZeroNumber,  // on when the text (read with the default) is a number other than 0
  Number,               // the number of the text (read with the default), else the fallback
  Filter,               // ConvertSingleQuotes, then the filter separators normalised
};

enum class TSwitch {
  debug,
  configfolder,
  runningas,
  substlist,
  networklist,
  admin,
  export_,
  exportfiletypes,
  exportfolders,
  exportfiles,
  exportmftrecno,
  exportalldates,
  exportallsizes,
  exportsplitfilename,
  exportdrivecapacity,
  exportpercentofparent,
  exportmaxdepth,
  exportlimit,
  filter,
  filterexclude,
  filterfullpath,
  sortby,
  sortbyfiletypes,
  dumpmftfile,
  treemapimagefile,
  treemapimagewidth,
  treemapimageheight,
  treemapimagegray,
  treemapimagefreespace,
  treemapimageshowallocated,
};
inline constexpr size_t kSwitchCount = 30;

struct TSwitchDef {
  TSwitch id;
  std::u16string_view name;
  TSwitchRule rule;
  std::u16string_view defaultText;  // what the reader is asked with
  int32_t fallback = 0;             // Number: the value when the text is no number
};
extern const std::array<TSwitchDef, kSwitchCount> kSwitchTable;
const TSwitchDef& SwitchDef(TSwitch id);

// The whole text as a signed decimal 32-bit number; false when it is not one.
bool ParseWholeNumber(std::u16string_view text, int32_t& value);

struct TSwitchValue {
  std::u16string text;     // what the reader returned for the switch asked without a default
  int32_t value = 0;       // Boolean rules give 0 or 1
  std::u16string derived;  // Filter rule: the converted text
  bool Given() const { return !text.empty(); }
  bool On() const { return value != 0; }
};

using TFilterNormalizer = std::u16string (*)(std::u16string_view);

// The derived value of one switch. The normaliser (the filter language's separator rule) is
// handed in because the filter language lives above this layer; nullptr leaves the text as is.
TSwitchValue DeriveSwitchValue(const TSwitchDef& def, const TCommandLine& commandLine,
                               TFilterNormalizer normalizeFilter = nullptr);

struct TStartupValues {
  bool BatchMode = false;
  double StartTime = 0;  // TDateTime, local time at which the entry decided the run mode
  bool RunAsAdmin = false;
  bool UseClassicTheme = false;
  std::u16string DefaultLanguageCode = u"en";
  std::u16string LanguageCode = u"en";
  std::array<TSwitchValue, kSwitchCount> switches{};

  TSwitchValue& operator[](TSwitch id) { return switches[static_cast<size_t>(id)]; }
  const TSwitchValue& operator[](TSwitch id) const { return switches[static_cast<size_t>(id)]; }
};

// Reads every switch of the table once; BatchMode is set when any of export, exportfiletypes,
// dumpmftfile and treemapimagefile is given. The other run values are left to the entry.
TStartupValues ReadStartupValues(const TCommandLine& commandLine,
                                 TFilterNormalizer normalizeFilter = nullptr);

// The program's values (entry writes, the rest reads).
TStartupValues& StartupValues();

}  // namespace quarnel::platform
