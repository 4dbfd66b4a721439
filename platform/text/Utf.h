#pragma once
// Lossless conversion between Linux file-name bytes and the UTF-16 text used everywhere else.
// Each byte that is not part of valid UTF-8 becomes the lone surrogate U+DC80 + byte, and
// converts back to that byte, so every name round-trips and a command never hits the wrong file.

#include <string>
#include <string_view>

namespace quarnel::platform {

std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);

// Appends to an existing buffer; the walk uses it to avoid a temporary per name.
void AppendUtf8AsUtf16(std::string_view bytes, std::u16string& out);
void AppendUtf16AsUtf8(std::u16string_view text, std::string& out);

// A unit that stands for one byte of a name that was not valid UTF-8.
bool IsEscapedByte(char16_t unit);

}  // namespace quarnel::platform
