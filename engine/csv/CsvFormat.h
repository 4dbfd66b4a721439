#pragma once
// The CSV/TSV export format, shared by the export that writes it and the import that reads
// it back: encoding, separators, column names, quoting, numbers and dates. One place, so the
// two sides cannot drift apart.
//
// A file is UTF-8 with a byte-order mark; every line, the last included, ends with CR LF.
// Fields that hold the separator, a double quote, CR or LF are quoted with inner quotes
// doubled; paths and split names are always quoted. Numbers are plain decimals, the one
// fractional value uses "."; dates are local time as "yyyy/mm/dd HH:nn:ss" with the zone
// rule of each date. Nothing here reads or changes a process-wide locale. Thread-safe.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine::csv {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kLineEnd = "\r\n";

// TAB for a name ending in ".tsv" (any letter case), else a comma.
char SeparatorForFileName(std::string_view fileName);

// The first seven columns: English keys of translatable titles, in order.
inline constexpr const char* kBaseColumns[7] = {"File Name", "Size",  "Allocated", "Modified",
                                                "Attributes", "Files", "Folders"};
inline constexpr int kBaseColumnCount = 7;
// The optional groups' names, never translated.
inline constexpr const char* kMftColumns[2] = {"MFTRECNO", "MFTPARENTRECNO"};
inline constexpr const char* kDateColumns[2] = {"LASTACCESSDATE", "CREATEDDATE"};
inline constexpr const char* kFolderSizeColumns[2] = {"FOLDERSIZE", "FOLDERALLOCATED"};
inline constexpr const char* kSplitNameColumns[4] = {"ROOT", "FOLDERNAME", "FILENAME", "FILEEXT"};
inline constexpr const char* kPercentColumn = "PERCENTOFPARENT";
inline constexpr const char* kCapacityColumns[4] = {"DRIVECAPACITY", "FREESPACE", "USEDSPACE", "RESERVEDSPACE"};
// The file-type export's columns (English keys of translatable titles); always comma-separated.
inline constexpr const char* kFileTypeColumns[6] = {"Extension", "File Type", "Percent",
                                                    "Size",      "Allocated", "Files"};

// --- writing ---
// Appends field enclosed in double quotes, inner quotes doubled.
void AppendQuoted(std::string& out, std::string_view field);
// Appends field bare, or quoted when it holds sep, a quote, CR or LF.
void AppendField(std::string& out, std::string_view field, char sep);
void AppendNumber(std::string& out, uint64_t value);
// value with that many decimals (0 to 9) and "." as decimal point.
void AppendFixed(std::string& out, double value, int decimals);
// The zone's offsets of the dates one writer has converted, per quarter hour (zones change
// on quarter hours; only the odd local mean times before standard time did not): the C
// library's conversion takes a process-wide lock. One per writer,
// so a zone changed between two exports is seen.
struct TZoneCache {
  struct TOffset {
    long long Quarter = INT64_MIN;
    long long Seconds = 0;
    bool Ok = false;
  };
  std::array<TOffset, 1024> Offsets{};
};

// The UTC date as local time, always 19 characters; a date that cannot be converted is
// written as the zero date, 1899/12/30 00:00:00.
void AppendDate(std::string& out, TDateTime utc, TZoneCache* cache = nullptr);

// --- reading ---
// Splits a stream into records: a quoted field may hold separators, quotes (doubled) and line
// breaks; LF, CR LF and a lone CR each end a line. A quote inside a quoted field that is not
// doubled and not followed by a separator or a line end is taken as a character, so files
// written without doubled quotes still read.
class TRecordReader {
public:
  TRecordReader(std::istream& in, char sep);
  // Over bytes held in memory (kept alive by the caller); Consumed() is then the offset of
  // the next record.
  TRecordReader(std::string_view bytes, char sep);

  // The next record's fields (views into the reader's buffer, valid until the next call);
  // false at the end. A record longer than maxRecord bytes is skipped whole: tooLong is set
  // and fields is empty.
  bool Next(std::vector<std::string_view>& fields, bool& tooLong);
  // The line the last record began on (1-based), and the bytes read so far.
  int64_t LineNumber() const { return FStartLine; }
  // The line the next record begins on.
  int64_t NextLineNumber() const { return FLine; }
  uint64_t Consumed() const { return FConsumed; }
  // The first field of the record was quoted.
  bool FirstQuoted() const { return FFirstQuoted; }

  size_t MaxRecord = size_t(1) << 20;

private:
  int Get();  // the next byte, or -1
  int Peek();
  bool Fill();

  std::istream* FIn;
  char FSep;
  std::vector<char> FBuf;
  const char* FData;
  size_t FPos = 0, FEnd = 0;
  uint64_t FConsumed = 0;
  int64_t FLine = 1, FStartLine = 0;
  bool FFirstQuoted = false;
  std::string FRecord;
  std::vector<size_t> FBounds;  // start and end of each field in FRecord
};

// A bare decimal; anything else, or a value beyond limit, is 0.
uint64_t ParseNumber(std::string_view s, uint64_t limit = UINT64_MAX);

// The civil fields of a "yyyy/mm/dd HH:nn:ss" date (any one-character separators); false
// when a field is out of range.
struct TLocalDate {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  bool IsZeroDate() const { return Year == 1899 && Month == 12 && Day == 30 && !Hour && !Minute && !Second; }
};
bool ParseDateFields(std::string_view field, TLocalDate& out);

}  // namespace quarnel::engine::csv
