#pragma once
// The engine's one case and accent rule: a 65,536-entry table giving each UTF-16 unit its
// folded form. Built at start (or taken from "upcase.dat" beside the program), replaced by a
// volume's own $UpCase data when a volume is opened, folded alike in every case.
//
// Read by every thread that compares names; replaced only on the GUI thread while no
// read or pass is running.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/CaseFold.h"

namespace quarnel::engine {

extern platform::TCaseTable UpcaseTable;

inline char16_t Upcase(char16_t u) { return UpcaseTable[u]; }

// Builds the table, or loads programFolder/upcase.dat when it is exactly 131,072 bytes;
// then folds accents. Called once at the engine's start.
void InitializeUpcaseTable(const std::string& programFolder);

// Takes 131,072 little-endian bytes (a volume's $UpCase), folds them and swaps them in.
// Anything shorter leaves the current table alone and returns false.
bool ReplaceUpcaseTable(std::span<const uint8_t> bytes);

// Compares through the table, unit by unit: nil sorts before any name, otherwise the signed
// difference of the first folded pair that differs (0 when both end together).
int UpcaseCompare(const char16_t* a, const char16_t* b);
int UpcaseCompare(std::u16string_view a, std::u16string_view b);

// Replaces each unit by its table entry.
void UpcaseString(std::u16string& s);

}  // namespace quarnel::engine
