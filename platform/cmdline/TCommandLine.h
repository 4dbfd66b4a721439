#pragma once
// The process arguments and the switch reader. Switches are "--name" or "--name=value" (no
// value means "1"); names ignore case and the first occurrence wins. Every other argument is
// positional (a path, also when it begins with a single "/").
//
// Immutable once built; read from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::platform {

class TCommandLine {
public:
  TCommandLine() = default;
  // Argument 0 (the program) is kept apart and never examined as a switch or a parameter.
  TCommandLine(int argc, const char* const* argv);
  explicit TCommandLine(std::vector<std::u16string> arguments, std::u16string program = {});

  // The value of the first "--name" switch, or the default when the switch is absent or was
  // given with nothing after "=".
  std::u16string GetSwitchValue(std::u16string_view name, std::u16string_view defaultText = {}) const;
  // The n-th (from 1) argument that is not a switch; empty when there are fewer.
  std::u16string GetPositionalParameter(int n) const;

  // Every switch argument in command-line order, for a relaunch (an argument vector, never
  // one quoted string).
  std::vector<std::u16string> GetSwitchesForRelaunch() const;
  // The same as text for the debug log: each switch as a blank and the argument in quotes.
  std::u16string GetSwitchesForRelaunchText() const;

  const std::vector<std::u16string>& Arguments() const { return args_; }
  const std::u16string& Program() const { return program_; }

  static bool IsSwitch(std::u16string_view argument);

private:
  std::u16string program_;
  std::vector<std::u16string> args_;
};

// The two commands recognised only as the very first argument (case ignored).
struct TFirstArgumentCommand {
  enum class TKind { None, Uninstall, SetLanguage } kind = TKind::None;
  std::u16string languageCode;  // the second argument of -setlanguage (may be empty)
};
TFirstArgumentCommand GetFirstArgumentCommand(const TCommandLine& commandLine);

// Two single quotes give one single quote; any other single quote gives a double quote.
std::u16string ConvertSingleQuotes(std::u16string_view text);

// The command line of this process, set once by the entry before other threads exist.
void SetProgramCommandLine(TCommandLine commandLine);
const TCommandLine& ProgramCommandLine();

}  // namespace quarnel::platform
