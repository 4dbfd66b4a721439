#pragma once
// The per-code-unit case and accent fold shared by the engine's name table and the
// GUI's fold table: one unit in, one unit out (never "ß" -> "SS").

#include <array>

namespace quarnel::platform {

using TCaseTable = std::array<char16_t, 65536>;

// entry u := upper case of the single unit u (the C.UTF-8 rules of the C library);
// surrogates and units whose upper case lies outside the BMP map to themselves.
void BuildUpperCaseTable(TCaseTable& table);

// Entries holding one of the 51 accented Latin letters become their plain lower-case
// letter, then A-Z and a-z map to a-z.
void FoldAccents(TCaseTable& table);

}  // namespace quarnel::platform
