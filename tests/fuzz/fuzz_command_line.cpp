// The command-line reader on arbitrary arguments: switches, positional parameters, the
// first-argument commands, the quote conversion and every start-up value derived from them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cmdline/TCommandLine.h"
#include "platform/cmdline/TStartupValues.h"
#include "platform/text/Utf.h"

using namespace quarnel::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are separated by zero bytes, as in the kernel's argument block.
  std::vector<std::u16string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(Utf8ToUtf16(current));
      current.clear();
    } else {
      current.push_back(char(data[i]));
    }
  }
  args.push_back(Utf8ToUtf16(current));
  const TCommandLine line(args, u"quarnel");
  (void)line.GetSwitchValue(u"export", u"none");
  (void)line.GetPositionalParameter(1);
  (void)line.GetPositionalParameter(2);
  (void)line.GetSwitchesForRelaunchText();
  // A relaunch with the switches it hands over reads the same switches again.
  const std::vector<std::u16string> relaunch = line.GetSwitchesForRelaunch();
  if (TCommandLine(relaunch).GetSwitchesForRelaunch() != relaunch) __builtin_trap();
  (void)GetFirstArgumentCommand(line);
  for (const std::u16string& a : args) (void)ConvertSingleQuotes(a);
  (void)ReadStartupValues(line);
  return 0;
}
