#pragma once
// The string routines' fold table: ASCII letters and the 51 accented Latin letters fold to
// plain lower case, every other unit to its upper case, by the same per-unit rule as the
// engine's name table. Used by the file view's search, highlighting and duplicate names.
//
// Built once by InitializeFoldTable at start, before other threads exist; read-only after.

#include <string>

#include "platform/text/CaseFold.h"

namespace quarnel::platform {

extern TCaseTable FoldTable;

void InitializeFoldTable();

// Replaces every unit by its table entry, in place; the length never changes.
void FoldString(std::u16string& text);

}  // namespace quarnel::platform
