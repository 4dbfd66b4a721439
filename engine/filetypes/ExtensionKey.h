#pragma once
// The key a file is counted and coloured under: the lower-case text from the last "." of its
// name, dot included (".txt"). Names without a dot, and extensions longer than
// kMaxExtKeyLength units, have the empty key. Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::engine {

inline constexpr size_t kMaxExtKeyLength = 15;

// Each unit to its lower case (C.UTF-8 rules, one unit in, one out).
std::u16string LowerCaseUnits(std::u16string_view text);

// The text from the last "." on, lower-cased; empty without a dot. No length cut.
std::u16string LowerExtension(std::u16string_view name);

// LowerExtension, empty when longer than kMaxExtKeyLength.
std::u16string ExtensionKey(std::u16string_view name);

// ExtensionKey written into buffer (kMaxExtKeyLength units), for callers that look a key up
// per file and must not allocate.
std::u16string_view ExtensionKeyInto(std::u16string_view name, char16_t* buffer);

}  // namespace quarnel::engine
