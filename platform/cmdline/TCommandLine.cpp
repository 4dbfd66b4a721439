/*
 * Turns the process arguments into UTF-16 and answers switch and parameter lookups by scanning the
 * stored list. The scans share one test, IsSwitch, so an argument counts either as a switch or as
 * positional. GetFirstArgumentCommand does not use that test: its single-dash words would count as
 * positional. The process-wide instance stays empty until SetProgramCommandLine fills it, so that
 * call has to come before the first reader.
 */
#include "platform/cmdline/TCommandLine.h"

#include <utility>

#include "platform/text/Utf.h"

namespace quarnel::platform {

namespace {

// Folds A to Z only; letters outside ASCII must match exactly.
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

TCommandLine gProgramCommandLine;

}  // namespace

TCommandLine::TCommandLine(int argc, const char* const* argv) {
  if (argc > 0 && argv[0]) program_ = Utf8ToUtf16(argv[0]);
  for (int i = 1; i < argc; ++i)
    if (argv[i]) args_.push_back(Utf8ToUtf16(argv[i]));
}

TCommandLine::TCommandLine(std::vector<std::u16string> arguments, std::u16string program)
    : program_(std::move(program)), args_(std::move(arguments)) {}

bool TCommandLine::IsSwitch(std::u16string_view argument) { return argument.starts_with(u"--"); }

std::u16string TCommandLine::GetSwitchValue(std::u16string_view name, std::u16string_view defaultText) const {
  for (const auto& arg : args_) {
    if (!IsSwitch(arg)) continue;
    const std::u16string_view body = std::u16string_view(arg).substr(2);
    // Splits at the first "=", so --filter=a=b has the name filter and the value a=b.
    const size_t eq = body.find(u'=');
    const std::u16string_view switchName = eq == body.npos ? body : body.substr(0, eq);
    if (!EqualsIgnoringCase(switchName, name)) continue;
    const std::u16string_view value = eq == body.npos ? std::u16string_view(u"1") : body.substr(eq + 1);
    // An empty value ends the search instead of moving on: with --sortby= --sortby=2 the default
    // is returned.
    if (value.empty()) break;
    return std::u16string(value);
  }
  return std::u16string(defaultText);
}

std::u16string TCommandLine::GetPositionalParameter(int n) const {
  if (n < 1) return {};
  for (const auto& arg : args_) {
    if (IsSwitch(arg)) continue;
    // n counts down over the positional arguments: for n = 2 and --a x y, x leaves 1 and y reaches
    // 0.
    if (--n == 0) return arg;
  }
  return {};
}

std::vector<std::u16string> TCommandLine::GetSwitchesForRelaunch() const {
  std::vector<std::u16string> out;
  for (const auto& arg : args_)
    if (IsSwitch(arg)) out.push_back(arg);
  return out;
}

std::u16string TCommandLine::GetSwitchesForRelaunchText() const {
  std::u16string text;
  for (const auto& arg : GetSwitchesForRelaunch()) text += u" \"" + arg + u"\"";
  return text;
}

TFirstArgumentCommand GetFirstArgumentCommand(const TCommandLine& commandLine) {
  TFirstArgumentCommand command;
  const auto& args = commandLine.Arguments();
  if (args.empty()) return command;
  if (EqualsIgnoringCase(args[0], u"-uninstall")) {
    command.kind = TFirstArgumentCommand::TKind::Uninstall;
  } else if (EqualsIgnoringCase(args[0], u"-setlanguage")) {
    command.kind = TFirstArgumentCommand::TKind::SetLanguage;
    if (args.size() > 1) command.languageCode = args[1];
  }
  return command;
}

std::u16string ConvertSingleQuotes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Quotes are paired from left to right, and the second of a pair is skipped: three in a row give
  // one single quote and then a double quote.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\'') {
      out.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == u'\'') {
      out.push_back(u'\'');
      ++i;
    } else {
      out.push_back(u'"');
    }
  }
  return out;
}

void SetProgramCommandLine(TCommandLine commandLine) { gProgramCommandLine = std::move(commandLine); }
const TCommandLine& ProgramCommandLine() { return gProgramCommandLine; }

}  // namespace quarnel::platform
