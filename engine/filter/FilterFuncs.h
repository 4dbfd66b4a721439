#pragma once
// The filter language: parsing a filter text into TFilters_AND and matching records with it.
//
// A text is groups separated by blanks (all must match); a group is alternatives separated
// by "|" (one must match); an alternative is a text, a wildcard pattern ("*", "?"), an
// extension ("*.mp3", "*."), a regular expression ("/expr/", the closing "/" optional;
// /"a|b c"/ to hold "|" or blanks), a comparison ("[S|A|NAMELEN|PATHLEN|DUPCOUNT|DUPSIZE]op
// value", op one of = > >= < <=; sizes take B/K/M/G/T, dates are YYYY-MM-DD or TODAY with an
// optional -N/+N days), or a kind test ("=folder", "=file", "=dup"); "!" negates, double
// quotes make the text literal.
//
// Paths use "/": a plain item holding "/" (or "\", which reads as "/") and a regular
// expression holding "/" between its delimiters are path items and switch the filter to
// full-path matching, where items are tested against the record's full path (folders end in
// their separator) instead of its name. On a reader whose paths use "\" (Windows-made dumps
// and CSV files) the "/" of a path item matches its "\".
//
// Thread rule: a parsed filter is read-only once ParseFilter returns. Any number of threads
// may call MatchFilter on the same filter at once: compiled expressions are shared read-only
// and each thread keeps its own match data and path buffer. Parse and free a filter on the
// thread that owns it. Neither parsing nor matching may overlap a change of UpcaseTable.
//
// Matching allocates nothing once a thread has matched its longest path and first regular
// expression.

#include <optional>
#include <string>
#include <string_view>

#include "engine/filter/TFilters_AND.h"
#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

// Local time minus UTC, in days, fixed from the system's zone rules when the program starts
// (0 when the zone cannot be read). Date terms compare ModifiedDate + LocalTimeOffset; the
// scan copies it into each reader's Fgmttimeoffset. Written only at start (and by tests).
extern double LocalTimeOffset;
// Recomputes LocalTimeOffset from the current zone rules; called once at start.
void InitializeLocalTimeOffset();

// The decimal separator of sizes such as 1.5G: by default the C library's current locale
// (LC_NUMERIC); a non-zero value set here wins (tests, or a user choice).
void SetFilterDecimalSeparator(char16_t separator);

// Collapses the blanks on either side of every "|" ("a  |  b" -> "a|b"); quotes are not
// considered. ParseFilter applies it first; the command line and the search boxes use it
// to tidy their texts.
std::u16string NormalizeFilterSeparators(std::u16string_view Text);

// Parses Text into Filters (whatever Filters held is dropped). Parsing never fails: a term
// that is no valid size or date, or an expression that does not compile, stays a text item.
// FilterFullPath is in/out: preset it to the user's choice; it is set when any item is a
// path item and never cleared. When this text itself switches it on, the text is parsed
// again in full-path mode, so that its earlier items get the full-path wildcard form too.
void ParseFilter(std::u16string_view Text, TFilters_AND& Filters, bool& FilterFullPath);

// Parses a scan's include and exclude texts with one shared full-path flag: when the
// exclude text switches it on, the include is parsed again so that both are in full-path
// form (an include "foo*" then still finds foo.txt).
void ParseFilterPair(std::u16string_view IncludeText, std::u16string_view ExcludeText, TFilters_AND& Include,
                     TFilters_AND& Exclude, bool& FilterFullPath);

// The first term of a filter text that cannot mean what it says, so that the caller can
// tell the user instead of showing what the term, read as plain text, matches (hardly
// anything): a comparison whose value is no size or date (">10XB"), a regular expression
// that does not compile ("/[abc/"). Position counts UTF-16 units of Text: the start of the
// term, or for an expression where the compiler stopped.
struct TFilterError {
  enum TKind { BadValue, BadExpression } Kind = BadValue;
  std::u16string Detail;  // the expression compiler's message; empty for a bad value
  size_t Position = 0;
};
std::optional<TFilterError> FindFilterError(std::u16string_view Text);

// Drops every group and item (and the compiled expressions no other copy holds).
void FreeFilter(TFilters_AND& Filters);

// True when Rec satisfies every group of Filters. FilterFullPath: items are tested against
// the full path (built on demand, at most once per call) instead of the name. SizeTerms
// false makes size, allocated-size and "=folder" items count as matched before negation
// (the scan's exclude filter is matched so).
// Budget: the pass's regular-expression budget (TFilterBudget.h); once it is exceeded the
// result means nothing and the pass must stop.
bool MatchFilter(const TMFT_RECORD& Rec, const TFilters_AND& Filters, bool FilterFullPath, bool SizeTerms,
                 TFilterBudget* Budget = nullptr);

// The same, for a caller that already holds Rec's full path: FullPath as BuildRecordPath
// (Rec, false, true) gives it (a folder ends in Separator), Separator the reader's. Lets a
// pass that walks the tree build paths incrementally instead of once per record.
bool MatchFilter(const TMFT_RECORD& Rec, const TFilters_AND& Filters, bool FilterFullPath, bool SizeTerms,
                 std::u16string_view FullPath, char16_t Separator, TFilterBudget* Budget = nullptr);

}  // namespace quarnel::engine
