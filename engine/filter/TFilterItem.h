#pragma once
// One alternative of a parsed filter: a text to find, a wildcard pattern, an extension, a
// regular expression, a size, date, length or duplicate comparison, or a kind test; written
// by ParseFilter and read-only afterwards (see FilterFuncs.h for the thread rule).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/filter/TFilterRegex.h"

namespace quarnel::engine {

// What a comparison item compares (sizeoptype).
enum : int32_t {
  kFilterSize = 1,       // a folder's SubFoldersTotSize, a file's FileSize
  kFilterAllocSize = 2,  // a folder's SubFoldersTotSizeAlloc, a file's AllocSize
  kFilterDate = 3,       // the local calendar day of ModifiedDate
  kFilterNameLen = 4,    // FilenameLen
  kFilterPathLen = 5,    // full path length without a folder's closing separator; a drive root is 2
  kFilterDupCount = 6,   // the other copies in the record's duplicate group
  kFilterDupSize = 7,    // their space: dupcount x SubFoldersTotSize
};

// Comparison operators (sizeop); 0 means the item is no comparison.
enum : int32_t {
  kFilterOpEq = 1,  // =
  kFilterOpGt = 2,  // >
  kFilterOpGe = 3,  // >=
  kFilterOpLt = 4,  // <
  kFilterOpLe = 5,  // <=
};

struct TFilterItem {
  // The item's text folded through UpcaseTable, with "\" read as "/" outside a regular
  // expression; empty for comparison items.
  std::u16string filtertext;
  int32_t filtertextlength = 0;    // UTF-16 units
  bool wildcards = false;          // the text holds "*" or "?"
  bool fileextension = false;      // "*.ext": names ending in ".ext"
  bool FilterNoExtension = false;  // exactly "*.": names without a "."
  // A path item: a plain text holding "/" (or "\"), or a regular expression holding "/"
  // between its delimiters. Parsing one switches the filter to full-path matching.
  bool backslash = false;
  bool NOTFlag = false;      // written with a leading "!"
  int32_t sizeoptype = 0;    // kFilterSize ... kFilterDupSize; 0 for other items
  int32_t sizeop = 0;        // kFilterOpEq ... kFilterOpLe; 0: no comparison
  uint64_t sizebytes = 0;    // right-hand value: bytes, characters or copies
  int32_t sodate = 0;        // right-hand date: local day number counted from 1899-12-30
  bool foldersonly = false;  // "=folder"
  bool filesonly = false;    // "=file"
  bool dupsonly = false;     // "=dup"
  // The compiled expression of an item that begins with "/"; none when it did not compile
  // (the item then matches as text, and regexerror says why). Shared between copies.
  std::shared_ptr<const TFilterRegex> regex;
  std::u16string regexerror;
  // A comparison whose value is no size or date; the item then matches as text.
  bool badvalue = false;
  // Where the item begins in the parsed text (for a failed expression: where it failed).
  size_t textpos = 0;
  // filtertext holds "/": in full-path mode it is searched in the built path, never in the
  // names one by one (also for the text of an expression that did not compile).
  bool holdsseparator = false;
};

}  // namespace quarnel::engine
