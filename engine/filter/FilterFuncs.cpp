/*
 * Turns filter text into an AND of OR groups and tests records against it. Parsing first joins
 * blanks around "|", then splits at blanks and bars outside quotes. ParseAlternative tries each
 * piece as a comparison or kind test, and after that as a regular expression, wildcard or plain
 * text. An item holding "/" raises the full-path flag, which changes how wildcards are stored, so
 * texts are parsed again when it is raised late. MatchFilter runs a short-lived TMatcher, which
 * builds the record's path only when an item needs it.
 */
#include "engine/filter/FilterFuncs.h"

#include <langinfo.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "engine/UpcaseTable.h"
#include "engine/records/RecordOps.h"

namespace quarnel::engine {

namespace {

constexpr char16_t kQuote = u'"';
constexpr size_t kNone = std::u16string_view::npos;
// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDay = 25569.0;
// Parent chains longer than this are corrupt (a cycle); the walk stops there.
constexpr size_t kMaxDepth = 1 << 20;

// The zone's offset from UTC as a fraction of a day, so that it can be added to a date: two hours
// ahead is 7200 / 86400 = 0.083. localtime_r need not read TZ again by itself, hence tzset. When
// the conversion fails, days are counted in UTC.
double ComputeLocalTimeOffset() {
  tzset();
  const time_t now = time(nullptr);
  struct tm local {};
  if (!localtime_r(&now, &local)) return 0;
  return double(local.tm_gmtoff) / 86400.0;
}

// 0 means that no separator was chosen and the locale decides. Relaxed order is enough, as no
// other data is published along with the value.
std::atomic<char16_t> gDecimalSeparator{0};

char16_t DecimalSeparator() {
  const char16_t chosen = gDecimalSeparator.load(std::memory_order_relaxed);
  if (chosen) return chosen;
  // Only a radix of one ASCII byte can be compared with a single text unit; an empty or longer one
  // gives ".".
  const char* radix = nl_langinfo(RADIXCHAR);
  if (radix && radix[0] && !radix[1] && static_cast<unsigned char>(radix[0]) < 0x80)
    return char16_t(radix[0]);
  return u'.';
}

bool IsTrimmed(char16_t c) { return c <= u' '; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

// Index of the first ch outside double quotes; every quote toggles and never matches.
size_t PosOutsideQuotes(char16_t ch, std::u16string_view text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // An unclosed quote hides the rest of the text, so nothing after it is split.
    if (text[i] == kQuote) {
      quoted = !quoted;
    } else if (!quoted && text[i] == ch) {
      return i;
    }
  }
  return kNone;
}

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// upperWord must already be in upper case, since only s is folded.
bool StartsWithWord(std::u16string_view s, std::u16string_view upperWord) {
  if (s.size() < upperWord.size()) return false;
  for (size_t i = 0; i < upperWord.size(); ++i)
    if (AsciiUpper(s[i]) != upperWord[i]) return false;
  return true;
}

bool EqualsWord(std::u16string_view s, std::u16string_view upperWord) {
  return s.size() == upperWord.size() && StartsWithWord(s, upperWord);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A decimal number with the regional separator (sign, digits, fraction, exponent), the
// whole text; -1 when it does not read.
double ReadDecimal(std::u16string_view t, char16_t separator) {
  // Copied with "." as the separator, because from_chars knows no other and refuses a leading "+".
  // The sign is kept apart and applied at the end.
  std::string ascii;
  ascii.reserve(t.size());
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  size_t digits = 0;
  for (; i < t.size() && IsDigit(t[i]); ++i, ++digits) ascii.push_back(char(t[i]));
  if (i < t.size() && t[i] == separator) {
    ascii.push_back('.');
    for (++i; i < t.size() && IsDigit(t[i]); ++i, ++digits) ascii.push_back(char(t[i]));
  }
  // A lone sign or separator is no number, while "5." and ".5" are.
  if (digits == 0) return -1;
  bool tinyExponent = false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
      tinyExponent = t[i] == u'-';
      ascii.push_back(char(t[i++]));
    }
    size_t expDigits = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i, ++expDigits) ascii.push_back(char(t[i]));
    if (expDigits == 0) return -1;
  }
  // Anything left over makes this no number, which lets dates have their turn: with "." as
  // separator, "2024.01.02" stops after "2024.01" and goes on to ParseFilterDate.
  if (i != t.size()) return -1;
  double v = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // Out of range: too small reads as 0, too large as infinity, which saturates below.
  if (ec == std::errc::result_out_of_range)
    v = tinyExponent ? 0.0 : std::numeric_limits<double>::infinity();
  else if (ec != std::errc() || end != ascii.data() + ascii.size())
    return -1;
  return negative ? -v : v;
}

// A whole number of decimal digits that fits 32 bits; 0 when it does not read.
int64_t ReadWhole(std::u16string_view t) {
  // Ten digits cannot overflow v. The check at the end then turns values above 2147483647 into 0.
  if (t.empty() || t.size() > 10) return 0;
  int64_t v = 0;
  for (char16_t c : t) {
    if (!IsDigit(c)) return 0;
    v = v * 10 + (c - u'0');
  }
  return v <= std::numeric_limits<int32_t>::max() ? v : 0;
}

// Bytes, characters or copies: rounded to the nearest whole number, ties to even (the
// default rounding mode); anything beyond 64 bits saturates, so ">9000000T" selects nothing.
uint64_t RoundCount(double v) {
  // Written as a negated test so that NaN saturates too; the cast below is defined only for values
  // under 2^64. For example, 0.3K is 307.2 and gives 307.
  if (!(v < 18446744073709551616.0)) return std::numeric_limits<uint64_t>::max();
  return uint64_t(std::nearbyint(v));
}

int64_t DayNumber(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  // Refuses days such as 30 February. 1970-01-01 gives 25569. 1899-12-30 itself gives 0, the same
  // as an invalid date, so 1899-12-31 is the first day a filter can name.
  if (!ymd.ok()) return 0;
  return (sys_days(ymd) - sys_days(std::chrono::year(1899) / December / 30)).count();
}

int64_t TodayDayNumber() {
  using namespace std::chrono;
  const double nowUtc =
      duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0 + kUnixEpochDay;
  // The offset is added before rounding down, so the day changes at local midnight and not at
  // midnight UTC.
  return int64_t(std::floor(nowUtc + LocalTimeOffset));
}

// YYYY?MM?DD, the fifth and eighth characters any non-digits; 0 when it is no valid day.
int64_t ParseFilterDate(std::u16string_view t) {
  if (t.size() < 10 || IsDigit(t[4]) || IsDigit(t[7])) return 0;
  auto part = [&](size_t from, size_t n) -> int {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (!IsDigit(t[i])) return -1;
      v = v * 10 + (t[i] - u'0');
    }
    return v;
  };
  const int year = part(0, 4), month = part(5, 2), day = part(8, 2);
  if (year < 1 || month < 1 || day < 1) return 0;
  return DayNumber(year, unsigned(month), unsigned(day));
}

int32_t ClampDay(int64_t d) {
  return int32_t(
      std::clamp<int64_t>(d, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A comparison or a kind test; true when the item became a comparison. The kind flags of
// "=folder", "=file" and "=dup" stay set on failure: such an item is a kind test.
bool ParseSizeTerm(std::u16string_view term, TFilterItem& item) {
  item.sizeop = item.sizeoptype = 0;
  item.sizebytes = 0;
  item.sodate = 0;
  std::u16string_view t = term;

  // A leading word or letter counts only with an operator behind it. "sample" loses its "s" here,
  // finds no operator and returns false; t is only a view, so the caller still has the whole text.
  int32_t kind = kFilterSize;
  if (StartsWithWord(t, u"DUPCOUNT")) {
    kind = kFilterDupCount;
    t.remove_prefix(8);
  } else if (StartsWithWord(t, u"DUPSIZE")) {
    kind = kFilterDupSize;
    t.remove_prefix(7);
  } else if (StartsWithWord(t, u"NAMELEN")) {
    kind = kFilterNameLen;
    t.remove_prefix(7);
  } else if (StartsWithWord(t, u"PATHLEN")) {
    kind = kFilterPathLen;
    t.remove_prefix(7);
  } else if (StartsWithWord(t, u"A")) {
    kind = kFilterAllocSize;
    t.remove_prefix(1);
  } else if (StartsWithWord(t, u"S")) {
    t.remove_prefix(1);
  }

  // The two-character operators are tested before ">" and "<". Otherwise ">=5" would leave "=5",
  // which does not read as a number.
  int32_t op = 0;
  if (t.starts_with(u'=')) {
    op = kFilterOpEq;
    t.remove_prefix(1);
    if (EqualsWord(t, u"FOLDER") || EqualsWord(t, u"FOLDERS")) {
      item.foldersonly = true;
      // With no text left, both the number and the date fail below, so the function returns false
      // with only the kind flag set and sizeop still 0.
      t = {};
    } else if (EqualsWord(t, u"FILE") || EqualsWord(t, u"FILES")) {
      item.filesonly = true;
      t = {};
    } else if (EqualsWord(t, u"DUP") || EqualsWord(t, u"DUPS")) {
      item.dupsonly = true;
      t = {};
    }
  } else if (t.starts_with(u">=")) {
    op = kFilterOpGe;
    t.remove_prefix(2);
  } else if (t.starts_with(u"<=")) {
    op = kFilterOpLe;
    t.remove_prefix(2);
  } else if (t.starts_with(u'>')) {
    op = kFilterOpGt;
    t.remove_prefix(1);
  } else if (t.starts_with(u'<')) {
    op = kFilterOpLt;
    t.remove_prefix(1);
  }
  if (op == 0) return false;

  // "B" is taken off first, so that "10KB" and "10K" both end in their unit and give 10 * 1024 =
  // 10240.
  if (!t.empty() && AsciiUpper(t.back()) == u'B') t.remove_suffix(1);
  double multiplier = 1;
  if (!t.empty()) {
    switch (AsciiUpper(t.back())) {
      case u'K':
        multiplier = 1024.0;
        break;
      case u'M':
        multiplier = 1048576.0;
        break;
      case u'G':
        multiplier = 1073741824.0;
        break;
      case u'T':
        multiplier = 1099511627776.0;
        break;
      default:
        break;
    }
    if (multiplier != 1) t.remove_suffix(1);
  }

  // Numbers are tried before dates. A number below zero is not accepted here either; it fails as a
  // date as well and ends as a bad value.
  const double v = ReadDecimal(t, DecimalSeparator());
  if (v >= 0) {
    item.sizeop = op;
    item.sizeoptype = kind;
    item.sizebytes = RoundCount(v * multiplier);
    return true;
  }

  int64_t day = 0;
  if (StartsWithWord(t, u"TODAY")) {
    day = TodayDayNumber();
    t.remove_prefix(5);
  } else {
    day = ParseFilterDate(t.substr(0, 10));
    t.remove_prefix(std::min<size_t>(10, t.size()));
  }
  if (day <= 0) {
    // An operator without a readable value, as in ">abc". The item goes on as plain text, and the
    // flag lets FindFilterError report it.
    item.badvalue = !item.foldersonly && !item.filesonly && !item.dupsonly;
    return false;
  }
  if (t.starts_with(u'-')) {
    day -= ReadWhole(t.substr(1));
  } else if (t.starts_with(u'+')) {
    day += ReadWhole(t.substr(1));
  }
  // A date takes the place of whatever kind was set above and is held in sodate, not sizebytes. If
  // today is day 45000, ">=today-7" stores 44993.
  item.sizeop = op;
  item.sizeoptype = kFilterDate;
  item.sodate = ClampDay(day);
  return true;
}

void ParseAlternative(std::u16string_view alternative, size_t at, TFilters_OR& group, bool& FilterFullPath) {
  std::u16string a(alternative);
  size_t lead = 0;  // units taken off a's front
  bool quoted = false;
  if (a.starts_with(kQuote)) {
    a.erase(0, 1), ++lead;
    // Quotes around the alternative switch off "!" and the comparisons, so a quoted ">5" is
    // searched for as text.
    quoted = true;
    if (a.ends_with(kQuote)) a.pop_back();
  }
  // An alternative with nothing in it adds no item to the group.
  if (a.empty()) return;

  TFilterItem& item = group.emplace_back();
  if (!quoted && a.starts_with(u'!')) {
    item.NOTFlag = true;
    a.erase(0, 1), ++lead;
    if (a.starts_with(kQuote)) {
      a.erase(0, 1), ++lead;
      if (a.ends_with(kQuote)) a.pop_back();
    }
  }
  item.textpos = at;
  if (!quoted && ParseSizeTerm(a, item)) return;

  // "/" starts a regular expression as written; elsewhere "\" is the Windows way of
  // writing "/", so filters written there keep working.
  const bool isRegex = a.starts_with(u'/');
  std::u16string_view expression;
  if (isRegex) {
    // The closing "/" is optional. Inner quotes keep blanks and bars from splitting the
    // expression, and are then taken off: /"a|b c"/ arrives whole and compiles as a|b c.
    expression = std::u16string_view(a).substr(1);
    if (expression.ends_with(u'/')) expression.remove_suffix(1);
    if (expression.size() >= 2 && expression.front() == kQuote && expression.back() == kQuote)
      expression = expression.substr(1, expression.size() - 2);
  } else {
    for (auto& c : a)
      if (c == u'\\') c = u'/';
  }

  item.wildcards = a.find_first_of(u"*?") != kNone;
  item.backslash = (isRegex ? expression : std::u16string_view(a)).find(u'/') != kNone;
  // The flag is raised here and not lowered anywhere in parsing. Items after this one see it at
  // once; those before it need the second pass in ParseFilter.
  if (item.backslash) FilterFullPath = true;

  if (isRegex) {
    // Compiled before the text is touched below: expression points into a.
    TFilterRegex::TCompileError error;
    item.regex = TFilterRegex::Compile(expression, &error);
    if (!item.regex) {
      item.regexerror = std::move(error.message);
      // Adds up the alternative's place, the units taken off its front, the way to the expression
      // and the compiler's own offset. For !/(/ at place 0 that is 0 + 1 + 1 plus the offset.
      item.textpos = at + lead + size_t(expression.data() - a.data()) + error.offset;
    }
  }

  // A path begins with its root, so a full-path wildcard must not be anchored there.
  if (item.wildcards && FilterFullPath && !a.starts_with(u'*') && !isRegex) a.insert(0, 1, u'*');
  // "*.txt" counts as an extension, but "*.t?t" does not, because of its further wildcard. "*."
  // alone asks for names without a dot.
  item.fileextension = a.size() > 2 && a.starts_with(u"*.") && a.find_first_of(u"*?", 2) == kNone;
  item.FilterNoExtension = a == u"*.";
  // With full paths, a wildcard without a dot is left open at its end, so records below a matching
  // folder match too: "src/a*b" has become "*src/a*b" above and is now "*src/a*b*".
  if (!item.fileextension && item.wildcards && FilterFullPath && !a.ends_with(u'*') &&
      a.find(u'.') == kNone && !item.regex)
    a.push_back(u'*');

  // Matching folds only the record's side, so the stored text must be folded here, after the last
  // change to it.
  UpcaseString(a);
  item.holdsseparator = a.find(u'/') != kNone;
  item.filtertext = std::move(a);
  item.filtertextlength = int32_t(item.filtertext.size());
}

void ParseOnce(std::u16string_view Text, TFilters_AND& Filters, bool& FilterFullPath) {
  const std::u16string text = NormalizeFilterSeparators(Text);
  // ParseFilter may run this twice on the same list, so the items of the first pass have to go.
  Filters.clear();
  std::u16string_view rest = text;
  while (!rest.empty()) {
    const size_t blank = PosOutsideQuotes(u' ', rest);
    std::u16string_view group = Trim(rest.substr(0, blank));
    rest = blank == kNone ? std::u16string_view() : rest.substr(blank + 1);
    if (group == u"*.*") group = u"*";
    if (group.empty()) continue;

    TFilters_OR& alternatives = Filters.emplace_back();
    while (!group.empty()) {
      while (!group.empty() && IsTrimmed(group.front())) group.remove_prefix(1);
      const size_t bar = PosOutsideQuotes(u'|', group);
      const std::u16string_view alternative = group.substr(0, bar);
      group = bar == kNone ? std::u16string_view() : group.substr(bar + 1);
      ParseAlternative(alternative, size_t(alternative.data() - text.data()), alternatives, FilterFullPath);
    }
  }
}

// --- matching ---

// Folds one unit of a record's name or path; on a reader whose separator is "\" that
// separator compares as the "/" that items are written with.
struct TFold {
  bool mapBackslash = false;
  char16_t operator()(char16_t c) const { return (mapBackslash && c == u'\\') ? u'/' : UpcaseTable[c]; }
};

// The whole text against the folded pattern; "*" runs across separators. No text: false.
bool WildcardMatch(std::u16string_view p, std::u16string_view t, TFold fold) {
  if (t.empty()) return false;
  size_t i = 0, j = 0;
  // Up to the first "*" the pattern is tied to the start of the text, so a mismatch in this loop
  // is final.
  while (j < t.size() && (i >= p.size() || p[i] != u'*')) {
    if (i >= p.size() || (p[i] != fold(t[j]) && p[i] != u'?')) return false;
    ++i;
    ++j;
  }
  size_t starPattern = 0, starText = 0;
  while (j < t.size()) {
    if (i < p.size() && p[i] == u'*') {
      if (++i == p.size()) return true;
      starPattern = i;
      starText = j + 1;
    } else if (i < p.size() && (p[i] == fold(t[j]) || p[i] == u'?')) {
      ++i;
      ++j;
    } else {
      // Goes back to the last "*" and lets it take one more unit. "*B?" on "ABBC" first takes "BB"
      // and has "C" left over, so it starts again at the second "B" and takes "BC". Earlier stars
      // need no retry.
      i = starPattern;
      j = starText++;
    }
  }
  while (i < p.size() && p[i] == u'*') ++i;
  return i == p.size();
}

// Whether the folded pattern occurs in the text; an empty pattern is never found.
bool UpcasePos(std::u16string_view p, std::u16string_view t, TFold fold) {
  if (p.empty() || t.size() < p.size()) return false;
  // The size check above keeps this subtraction from wrapping.
  const size_t last = t.size() - p.size();
  for (size_t i = 0; i <= last; ++i) {
    if (fold(t[i]) != p[0]) continue;
    size_t k = 1;
    while (k < p.size() && fold(t[i + k]) == p[k]) ++k;
    if (k == p.size()) return true;
  }
  return false;
}

bool EndsWithFolded(std::u16string_view t, std::u16string_view suffix) {
  if (t.size() < suffix.size()) return false;
  const size_t from = t.size() - suffix.size();
  for (size_t k = 0; k < suffix.size(); ++k)
    if (UpcaseTable[t[from + k]] != suffix[k]) return false;
  return true;
}

template <typename T>
bool Compare(T value, int32_t op, T right) {
  switch (op) {
    case kFilterOpEq:
      return value == right;
    case kFilterOpGt:
      return value > right;
    case kFilterOpGe:
      return value >= right;
    case kFilterOpLt:
      return value < right;
    case kFilterOpLe:
      return value <= right;
    default:
      return false;
  }
}

bool IsDriveRoot(const TMFT_RECORD& rec) {
  const auto n = rec.Name();
  return !rec.ParentMFTRec && n.size() == 2 && n[1] == u':' && (n[0] | 0x20) >= u'a' && (n[0] | 0x20) <= u'z';
}

// The local calendar day of a date; dates that are no number (a damaged import) count as 0.
int64_t LocalDay(TDateTime utc) {
  // The offset comes before the cut to whole days: 45000.95 UTC with an offset of 0.083 is
  // 45001.03 and falls on day 45001.
  const double local = std::trunc(utc + LocalTimeOffset);
  // Only NaN differs from itself. It must be caught before the cast, and the clamp keeps huge
  // values within 64 bits.
  if (!(local == local)) return 0;
  return int64_t(std::clamp(local, -4e18, 4e18));
}

// Per-thread buffers, reused so that matching allocates nothing once they have grown.
struct TThreadPaths {
  std::u16string full;  // with a folder's closing separator
  std::u16string bare;  // for PATHLEN
};

// Two buffers are needed because a matcher may hold a view of full while a later PATHLEN item
// builds into bare. A view lasts only until the same thread builds into that buffer again.
TThreadPaths& ThreadPaths() {
  static thread_local TThreadPaths paths;
  return paths;
}

// Tests one record against a filter. It holds references and views only, so the record and a path
// handed in must outlast it; MatchFilter makes one for each call.
class TMatcher {
public:
  TMatcher(const TMFT_RECORD& rec, bool fullPath, bool sizeTerms)
      : FRec(rec), FFullPath(fullPath), FSizeTerms(sizeTerms) {}
  TMatcher(const TMFT_RECORD& rec, bool fullPath, bool sizeTerms, std::u16string_view path, char16_t sep)
      : FRec(rec),
        FFullPath(fullPath),
        FSizeTerms(sizeTerms),
        FPath(path),
        FHavePath(true),
        FSeparator(sep) {}

  TFilterBudget* Budget = nullptr;

  bool Match(const TFilters_AND& filters) {
    for (const TFilters_OR& group : filters) {
      bool any = false;
      for (const TFilterItem& item : group) {
        // Evaluate takes no notice of NOTFlag, so it is applied here: with size terms on, "!>5" on
        // a file of 10 bytes gives true != true, a miss. The first hit settles a group, and a
        // group without one settles the whole filter. A filter without groups accepts the record.
        if (Evaluate(item) != item.NOTFlag) {
          any = true;
          break;
        }
      }
      if (!any) return false;
    }
    return true;
  }

private:
  std::u16string_view Path() {
    // The path is built on first need and kept for the record's remaining items.
    if (!FHavePath) {
      std::u16string& buffer = ThreadPaths().full;
      FSeparator = BuildRecordPathInto(FRec, false, true, buffer);
      FPath = buffer;
      FHavePath = true;
    }
    return FPath;
  }
  TFold PathFold() {
    // Must come first, since building the path is what sets FSeparator.
    Path();
    return TFold{FSeparator == u'\\'};
  }

  uint64_t PathLength() const {
    if (IsDriveRoot(FRec)) return 2;
    std::u16string& buffer = ThreadPaths().bare;
    BuildRecordPathInto(FRec, false, false, buffer);
    return buffer.size();
  }

  bool Evaluate(const TFilterItem& item) {
    // The order of these tests matters. A comparison has no filtertext, a compiled expression may
    // also have wildcards set, and a kind test still carries its own text, such as "=FOLDER". Each
    // must be caught before the text searches further down.
    if (item.sizeop != 0) return EvaluateComparison(item);
    const std::u16string_view name = FRec.Name();
    const std::u16string_view text = item.filtertext;
    if (item.regex) return item.regex->Exec(FFullPath ? Path() : name, Budget);
    if (item.foldersonly) return !FSizeTerms || FRec.IsFolder();
    if (item.filesonly) return !FRec.IsFolder();
    if (item.dupsonly) return FRec.DupFiles != nullptr;
    if (item.FilterNoExtension) return name.find(u'.') == kNone;
    if (!FFullPath) {
      if (item.wildcards) return WildcardMatch(text, name, TFold{});
      return UpcasePos(text, name, TFold{});
    }
    // The name is tested instead of the path, because a folder's path ends in a separator and
    // would miss the extension. It also saves building the path.
    if (item.fileextension) return EndsWithFolded(name, text.substr(1));
    if (item.wildcards) return WildcardMatch(text, Path(), PathFold());
    // A path that is already at hand is searched directly, even for a text without a separator.
    if (FHavePath || item.holdsseparator) return UpcasePos(text, Path(), PathFold());
    // A text without a separator lies within one name: search up the chain, no path needed.
    size_t depth = 0;
    for (const TMFT_RECORD* r = &FRec; r && depth < kMaxDepth; r = r->ParentMFTRec, ++depth)
      if (UpcasePos(text, r->Name(), TFold{})) return true;
    return false;
  }

  bool EvaluateComparison(const TFilterItem& item) {
    const TMFT_RECORD& r = FRec;
    switch (item.sizeoptype) {
      case kFilterSize:
        // With size terms off, the comparison holds for every record.
        if (!FSizeTerms) return true;
        return Compare<uint64_t>(r.IsFolder() ? r.SubFoldersTotSize : r.FileSize, item.sizeop,
                                 item.sizebytes);
      case kFilterAllocSize:
        if (!FSizeTerms) return true;
        return Compare<uint64_t>(r.IsFolder() ? r.SubFoldersTotSizeAlloc : r.AllocSize, item.sizeop,
                                 item.sizebytes);
      case kFilterDate:
        return Compare<int64_t>(LocalDay(r.ModifiedDate), item.sizeop, item.sodate);
      case kFilterNameLen:
        return Compare<uint64_t>(r.FilenameLen, item.sizeop, item.sizebytes);
      case kFilterPathLen:
        return Compare<uint64_t>(PathLength(), item.sizeop, item.sizebytes);
      case kFilterDupCount:
        return Compare<uint64_t>(DupCount(), item.sizeop, item.sizebytes);
      case kFilterDupSize: {
        const uint64_t copies = DupCount();
        const uint64_t size = r.SubFoldersTotSize;
        // Dividing first shows whether the product would wrap: 4 times 2^62 would come out as 0
        // and is capped instead. The test for zero copies guards the division.
        const uint64_t space = (copies != 0 && size > std::numeric_limits<uint64_t>::max() / copies)
                                   ? std::numeric_limits<uint64_t>::max()
                                   : copies * size;
        return Compare<uint64_t>(space, item.sizeop, item.sizebytes);
      }
      default:
        return false;
    }
  }

  uint64_t DupCount() const {
    // A negative count would turn into a huge unsigned number, so it counts as no copies.
    if (!FRec.DupFiles || FRec.DupFiles->dupcount < 0) return 0;
    return uint64_t(FRec.DupFiles->dupcount);
  }

  const TMFT_RECORD& FRec;
  const bool FFullPath;
  const bool FSizeTerms;
  std::u16string_view FPath;
  bool FHavePath = false;
  char16_t FSeparator = u'/';
};

}  // namespace

double LocalTimeOffset = ComputeLocalTimeOffset();

// Parsing and matching read this plain double without a lock, so call it only while no other
// thread does either. A "today" that was parsed earlier keeps its day.
void InitializeLocalTimeOffset() { LocalTimeOffset = ComputeLocalTimeOffset(); }

void SetFilterDecimalSeparator(char16_t separator) {
  gDecimalSeparator.store(separator, std::memory_order_relaxed);
}

// Leaves no blank beside a bar, so the later split at blanks keeps "a | b" together as the one
// group "a|b".
std::u16string NormalizeFilterSeparators(std::u16string_view Text) {
  std::u16string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != u'|') {
      out.push_back(Text[i]);
      continue;
    }
    while (!out.empty() && out.back() == u' ') out.pop_back();
    out.push_back(u'|');
    while (i + 1 < Text.size() && Text[i + 1] == u' ') ++i;
  }
  return out;
}

// FilterFullPath goes in and out: when it is already true, one pass is enough. In "foo* src/" the
// second item raises it after the first was stored as "FOO*"; the second pass stores "*FOO*".
void ParseFilter(std::u16string_view Text, TFilters_AND& Filters, bool& FilterFullPath) {
  const bool before = FilterFullPath;
  ParseOnce(Text, Filters, FilterFullPath);
  // An item parsed before a later path item missed the full-path form; parse again.
  if (!before && FilterFullPath) ParseOnce(Text, Filters, FilterFullPath);
}

// Both lists are matched with the one flag, so both must be in the same form. Include "foo*" with
// exclude "tmp/" raises it only in the second text, and Include is then parsed again. One repeat
// settles it, as the flag is never lowered.
void ParseFilterPair(std::u16string_view IncludeText, std::u16string_view ExcludeText, TFilters_AND& Include,
                     TFilters_AND& Exclude, bool& FilterFullPath) {
  ParseFilter(IncludeText, Include, FilterFullPath);
  const bool afterInclude = FilterFullPath;
  ParseFilter(ExcludeText, Exclude, FilterFullPath);
  if (!afterInclude && FilterFullPath) ParseFilter(IncludeText, Include, FilterFullPath);
}

namespace {

// Where the unit at pos of NormalizeFilterSeparators(text) stands in text: that drops only
// the blanks next to a "|".
size_t OriginalPosition(std::u16string_view text, size_t pos) {
  // Counts the units that normalising keeps. In "a | b", position 2 of "a|b" is the "b": both
  // blanks are dropped, "a" and "|" count as 0 and 1, and index 4 is returned. A position past the
  // end gives the text's size.
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dropped = false;
    if (text[i] == u' ') {
      size_t s = i, e = i;
      while (s > 0 && text[s - 1] == u' ') --s;
      while (e < text.size() && text[e] == u' ') ++e;
      dropped = (e < text.size() && text[e] == u'|') || (s > 0 && text[s - 1] == u'|');
    }
    if (dropped) continue;
    if (kept == pos) return i;
    ++kept;
  }
  return text.size();
}

}  // namespace

std::optional<TFilterError> FindFilterError(std::u16string_view Text) {
  TFilters_AND filters;
  bool fullPath = false;
  // One pass is enough, as the full-path flag changes how texts are stored but not which values or
  // expressions can be read.
  ParseOnce(Text, filters, fullPath);
  for (const TFilters_OR& group : filters)
    for (const TFilterItem& item : group) {
      if (!item.badvalue && item.regexerror.empty()) continue;
      TFilterError e;
      e.Kind = item.badvalue ? TFilterError::BadValue : TFilterError::BadExpression;
      e.Detail = item.regexerror;
      e.Position = OriginalPosition(Text, item.textpos);
      return e;
    }
  return std::nullopt;
}

// The swap gives the memory back, where clear() would keep the capacity.
void FreeFilter(TFilters_AND& Filters) { TFilters_AND().swap(Filters); }

bool MatchFilter(const TMFT_RECORD& Rec, const TFilters_AND& Filters, bool FilterFullPath, bool SizeTerms,
                 TFilterBudget* Budget) {
  TMatcher m(Rec, FilterFullPath, SizeTerms);
  m.Budget = Budget;
  return m.Match(Filters);
}

// FullPath is searched as given and must stay valid for the call. A text without a separator is
// looked for in it, not up the chain of parents. A Separator of "\" makes that unit compare as
// "/". PATHLEN still builds a path of its own.
bool MatchFilter(const TMFT_RECORD& Rec, const TFilters_AND& Filters, bool FilterFullPath, bool SizeTerms,
                 std::u16string_view FullPath, char16_t Separator, TFilterBudget* Budget) {
  TMatcher m(Rec, FilterFullPath, SizeTerms, FullPath, Separator);
  m.Budget = Budget;
  return m.Match(Filters);
}

}  // namespace quarnel::engine
