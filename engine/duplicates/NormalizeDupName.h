#pragma once
// The name two copies of one file share once the suffixes that copying adds are taken off:
// folded through the string routines' fold table, at most one " (N)" number suffix (N a
// decimal number above 0 that fits 31 bits) and then one " - copy" removed from the part
// before the extension. Needs InitializeFoldTable; any thread after that.

#include <string>
#include <string_view>

namespace quarnel::engine {

std::u16string NormalizeDupName(std::u16string_view name);

// The same, appended to out (no allocation once out has grown enough).
void AppendNormalizedDupName(std::u16string_view name, std::u16string& out);

}  // namespace quarnel::engine
