/*
 * Builds CSV or TSV text by appending to the caller's string, and takes such text apart again. The
 * append functions keep nothing between calls except the offset cache a caller may hand to
 * AppendDate. Reading runs through TRecordReader::Next, which pulls bytes in pieces through Fill,
 * unquotes one record into FRecord and gives out views into it; single fields can then go to
 * ParseNumber or ParseDateFields, which answer bad text with 0 or false.
 */
#include "engine/csv/CsvFormat.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

namespace quarnel::engine::csv {

namespace {

constexpr long long kUnixEpochDay = 25569;      // 1970-01-01 as a day number
constexpr double kFirstInvalidDay = 2958466.0;  // 10000-01-01
constexpr long long kMsPerDay = 86400000LL;

bool NeedsQuotes(std::string_view field, char sep) {
  for (char c : field)
    if (c == sep || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

void AppendTwo(std::string& out, int v) {
  out.push_back(char('0' + v / 10 % 10));
  out.push_back(char('0' + v % 10));
}

// Civil date of a day count from 1970-01-01.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  // Rounds down for negative z too, so doe stays within 0 to 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from March here, which puts the leap day last; January and February
  // therefore get one year added below. Day 0 gives era 4, yoe 369, doy 306 and mp 10, hence
  // 1970-01-01.
  const long long mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// One fixed-position part of a date; what is no number counts as -1.
int DatePart(std::string_view field, size_t from, size_t count) {
  // Has to come before substr, which throws when from lies beyond the end.
  if (from + count > field.size()) return -1;
  int v = 0;
  for (char c : field.substr(from, count)) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

char SeparatorForFileName(std::string_view fileName) {
  if (fileName.size() < 4) return ',';
  const std::string_view ext = fileName.substr(fileName.size() - 4);
  static constexpr std::string_view kTsv = ".tsv";
  for (size_t i = 0; i < 4; ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != kTsv[i]) return ',';
  }
  return '\t';
}

void AppendQuoted(std::string& out, std::string_view field) {
  out.push_back('"');
  // Each round copies up to and including a quote, then adds a second one: a"b becomes "a""b".
  for (size_t at; (at = field.find('"')) != std::string_view::npos; field.remove_prefix(at + 1)) {
    out.append(field.substr(0, at + 1));
    out.push_back('"');
  }
  out.append(field);
  out.push_back('"');
}

void AppendField(std::string& out, std::string_view field, char sep) {
  if (NeedsQuotes(field, sep))
    AppendQuoted(out, field);
  else
    out.append(field);
}

void AppendNumber(std::string& out, uint64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendFixed(std::string& out, double value, int decimals) {
  // Room for the longest finite value: a sign, 309 digits, the point and 9 decimals.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                               decimals < 0 ? 0 : (decimals > 9 ? 9 : decimals));
  if (r.ec == std::errc()) out.append(buf, r.ptr);
  else out.push_back('0');
}

void AppendDate(std::string& out, TDateTime utc, TZoneCache* cache) {
  long long localMs = 0;
  if (utc > 0.0 && utc < kFirstInvalidDay) {
    const long long ms = std::llround(utc * double(kMsPerDay));
    const long long unixMs = ms - kUnixEpochDay * kMsPerDay;
    // Rounds down before 1970 as well: -1 ms belongs to second -1, not to second 0.
    const std::time_t t = std::time_t(unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000));
    std::tm local{};
    TZoneCache::TOffset fresh;
    TZoneCache::TOffset* o = &fresh;
    const long long quarter = t / 900 - (t % 900 < 0 ? 1 : 0);
    // The mask works as a remainder because the array's size is a power of two, and it also maps
    // negative quarters into range. Quarters 1024 apart share a slot, so the stored Quarter is
    // compared before use and overwritten on a mismatch.
    if (cache) o = &cache->Offsets[size_t(quarter) & (cache->Offsets.size() - 1)];
    if (!cache || o->Quarter != quarter) {
      o->Ok = localtime_r(&t, &local) != nullptr;
      o->Seconds = o->Ok ? (long long)local.tm_gmtoff : 0;
      o->Quarter = quarter;
    }
    const TZoneCache::TOffset& off = *o;
    if (off.Ok) localMs = ms + off.Seconds * 1000;
    // A zone west of UTC can push a time on the first day below zero, which would make the
    // remainder below negative.
    if (localMs < 0) localMs = 0;
  }
  const long long day = localMs / kMsPerDay;
  const long long secs = (localMs % kMsPerDay) / 1000;
  int y = 1899, m = 12, d = 30;
  CivilFromDays(day - kUnixEpochDay, y, m, d);
  char year[8];
  const auto r = std::to_chars(year, year + sizeof year, y);
  out.append(4 - std::min<ptrdiff_t>(4, r.ptr - year), '0');
  out.append(year, r.ptr);
  out.push_back('/');
  AppendTwo(out, m);
  out.push_back('/');
  AppendTwo(out, d);
  out.push_back(' ');
  AppendTwo(out, int(secs / 3600));
  out.push_back(':');
  AppendTwo(out, int(secs / 60 % 60));
  out.push_back(':');
  AppendTwo(out, int(secs % 60));
}

uint64_t ParseNumber(std::string_view s, uint64_t limit) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return 0;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    const uint64_t d = uint64_t(c - '0');
    // Tests v * 10 + d > limit without overflowing. With limit 25, "26" reaches v = 2, d = 6 and 2
    // > 19 / 10, so the result is 0. The limit must be at least 9, or the unsigned subtraction
    // wraps.
    if (v > (limit - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

// The parts are stored even when the result is false, and may then be -1. Separators and text
// after the seconds are not looked at.
bool ParseDateFields(std::string_view field, TLocalDate& out) {
  out.Year = DatePart(field, 0, 4);
  out.Month = DatePart(field, 5, 2);
  out.Day = DatePart(field, 8, 2);
  out.Hour = DatePart(field, 11, 2);
  out.Minute = DatePart(field, 14, 2);
  out.Second = DatePart(field, 17, 2);
  // The month is checked before DaysInMonth uses it.
  return out.Year >= 1 && out.Month >= 1 && out.Month <= 12 && out.Day >= 1 &&
         out.Day <= DaysInMonth(out.Year, out.Month) && out.Hour >= 0 && out.Hour <= 23 && out.Minute >= 0 &&
         out.Minute <= 59 && out.Second >= 0 && out.Second <= 59;
}

// --- TRecordReader ---

TRecordReader::TRecordReader(std::istream& in, char sep)
    : FIn(&in), FSep(sep), FBuf(size_t(1) << 20), FData(FBuf.data()) {}

TRecordReader::TRecordReader(std::string_view bytes, char sep)
    : FIn(nullptr), FSep(sep), FData(bytes.data()), FEnd(bytes.size()) {}

// Overwrites the buffer, so it may run only once FPos has reached FEnd. A short last read sets the
// stream's fail bit but still delivers its bytes; the call after it returns false.
bool TRecordReader::Fill() {
  if (!FIn || FIn->fail() || FIn->eof()) return false;
  FIn->read(FBuf.data(), std::streamsize(FBuf.size()));
  FPos = 0;
  FEnd = size_t(FIn->gcount());
  return FEnd > 0;
}

int TRecordReader::Get() {
  if (FPos == FEnd && !Fill()) return -1;
  ++FConsumed;
  return static_cast<unsigned char>(FData[FPos++]);
}

int TRecordReader::Peek() {
  if (FPos == FEnd && !Fill()) return -1;
  return static_cast<unsigned char>(FData[FPos]);
}

bool TRecordReader::Next(std::vector<std::string_view>& fields, bool& tooLong) {
  fields.clear();
  FRecord.clear();
  FBounds.clear();
  tooLong = false;
  FFirstQuoted = false;
  FStartLine = FLine;
  // Nothing left means no record, so a final line end does not produce an extra empty one.
  if (Peek() < 0) return false;
  bool quoted = false, inQuotes = false, pendingCR = false;
  size_t fieldStart = 0;
  // Fields are noted as offsets because FRecord may move while it grows.
  auto endField = [&] {
    FBounds.push_back(fieldStart);
    FBounds.push_back(FRecord.size());
    fieldStart = FRecord.size();
    quoted = false;
  };
  // Past the limit the text is dropped but reading goes on, so the next call starts at a true
  // record start.
  auto keep = [&](const char* from, size_t n) {
    if (FRecord.size() + n <= MaxRecord)
      FRecord.append(from, n);
    else
      tooLong = true;
  };
  for (;;) {
    // Data may end without a line end, or inside quotes; what was gathered still counts as a
    // record.
    if (FPos == FEnd && !Fill()) {
      if (pendingCR) ++FLine;
      endField();
      break;
    }
    const char* p = FData + FPos;
    const char* const end = FData + FEnd;
    if (inQuotes) {
      // Up to the next quote in one piece, counting the line breaks inside.
      const char* q = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
      const char* stop = q ? q : end;
      // A CR counts as a line end unless an LF follows it, which may be in the next piece.
      for (const char* c = p; c < stop; ++c) {
        if (pendingCR && *c != '\n') ++FLine;
        pendingCR = *c == '\r';
        if (*c == '\n') ++FLine;
      }
      if (q && pendingCR) {
        ++FLine;
        pendingCR = false;
      }
      keep(p, size_t(stop - p));
      FConsumed += uint64_t(stop - p);
      FPos += size_t(stop - p);
      if (!q) continue;
      Get();  // the quote
      // Peek may refill the buffer, which makes p and q stale; the loop takes them afresh.
      const int n = Peek();
      if (n == '"') {
        Get();
        keep("\"", 1);
      } else if (n < 0 || n == FSep || n == '\r' || n == '\n') {
        inQuotes = false;
      } else {
        // Both "a""b" and "a"b" thus read as a"b.
        keep("\"", 1);  // written without doubling
      }
      continue;
    }
    // Up to the next separator, line end or quote.
    const char* c = p;
    while (c < end && *c != FSep && *c != '\r' && *c != '\n' && *c != '"') ++c;
    keep(p, size_t(c - p));
    FConsumed += uint64_t(c - p);
    FPos += size_t(c - p);
    if (c == end) continue;
    const int ch = Get();
    if (ch == FSep) {
      endField();
    } else if (ch == '\r' || ch == '\n') {
      // Peek refills if needed, so a CR LF split between two pieces is still one line end.
      if (ch == '\r' && Peek() == '\n') Get();
      ++FLine;
      endField();
      // A quote opens a quoted field only as its first character; later ones are plain text.
      break;
    } else if (FRecord.size() == fieldStart && !quoted) {
      quoted = inQuotes = true;
      if (FBounds.empty()) FFirstQuoted = true;
    } else {
      keep("\"", 1);
    }
  }
  if (tooLong) {
    FRecord.clear();
    return true;
  }
  for (size_t i = 0; i + 1 < FBounds.size(); i += 2)
    fields.emplace_back(FRecord.data() + FBounds[i], FBounds[i + 1] - FBounds[i]);
  return true;
}

}  // namespace quarnel::engine::csv
