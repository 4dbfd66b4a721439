// Reads a CSV/TSV export back as a source. Each row names one file or folder by its full
// path; the folders the paths pass through are made when no row lists them, so the tree
// comes back whole. Windows-made files have "\" paths and a drive or \\server root, and
// their folders match without regard to case; files made here have "/" paths, matched
// exactly. The bytes are UTF-8 (the export writes it with a byte-order mark); a byte that
// is no valid UTF-8 keeps its value through the lossless escape, as file names do.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <istream>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "platform/DebugLog.h"
#include "platform/volume/TVolume.h"
#include "platform/text/Utf.h"
#include "platform/time/LocalToUtc.h"

namespace quarnel::engine {

namespace {

constexpr size_t kBufferSize = 1 << 20;
// A longer line is no row of an export (paths are far shorter); it is skipped, not kept.
constexpr size_t kMaxLine = 1 << 20;
constexpr int kProgressLines = 500;
constexpr uint64_t kFirstRecNo = 5;
constexpr long long kUnixEpochDay = 25569;  // 1970-01-01 as a day number

// Lines of a stream through a fixed buffer; LF or CR LF ends a line.
class TLineReader {
public:
  explicit TLineReader(std::istream& in) : FIn(in), FBuf(kBufferSize) {}

  // False at the end. tooLong: the line was cut to kMaxLine (the rest is skipped).
  bool Next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    bool any = false;
    for (;;) {
      if (FPos == FEnd && !Fill()) break;
      any = true;
      const char* start = FBuf.data() + FPos;
      const char* nl = static_cast<const char*>(std::memchr(start, '\n', FEnd - FPos));
      const size_t n = nl ? size_t(nl - start) : FEnd - FPos;
      if (line.size() < kMaxLine) line.append(start, std::min(n, kMaxLine - line.size()));
      if (line.size() >= kMaxLine && n > 0) tooLong = true;
      FPos += n;
      FConsumed += n;
      if (nl) {
        ++FPos;
        ++FConsumed;
        break;
      }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
  }
  uint64_t Consumed() const { return FConsumed; }

private:
  bool Fill() {
    if (FIn.fail() || FIn.eof()) return false;
    FIn.read(FBuf.data(), std::streamsize(FBuf.size()));
    FPos = 0;
    FEnd = size_t(FIn.gcount());
    return FEnd > 0;
  }
  std::istream& FIn;
  std::vector<char> FBuf;
  size_t FPos = 0, FEnd = 0;
  uint64_t FConsumed = 0;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A bare decimal; anything else, or a value beyond limit, is 0.
uint64_t ParseNumber(std::string_view s, uint64_t limit = std::numeric_limits<uint64_t>::max()) {
  s = Trim(s);
  if (s.empty()) return 0;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    const uint64_t d = uint64_t(c - '0');
    if (v > (limit - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

// One date component at fixed positions; what is no number counts as 0.
int DatePart(std::string_view field, size_t from, size_t count) {
  if (from >= field.size()) return 0;
  return int(ParseNumber(field.substr(from, count), 9999));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to that civil date.
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Cuts the next field off the front of rest; false when none is left.
bool NextField(std::string_view& rest, bool& more, char sep, std::string_view& field) {
  if (!more) return false;
  const size_t at = rest.find(sep);
  if (at == std::string_view::npos) {
    field = rest;
    more = false;
  } else {
    field = rest.substr(0, at);
    rest.remove_prefix(at + 1);
  }
  return true;
}

bool HasUpper(std::string_view line, std::string_view what) {
  if (line.size() < what.size()) return false;
  for (size_t i = 0; i + what.size() <= line.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && std::toupper(static_cast<unsigned char>(line[i + k])) == what[k]) ++k;
    if (k == what.size()) return true;
  }
  return false;
}

bool EqualsUpper(std::string_view field, std::string_view what) {
  field = Trim(field);
  if (field.size() != what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(field[i])) != what[i]) return false;
  return true;
}

// Where a path splits into its folder part and its name.
struct TPathSplit {
  std::u16string_view parent;  // empty: a root
  std::u16string_view name;
};

// A path made here: "/" is the root; doubled separators were collapsed before.
TPathSplit SplitLinux(std::u16string_view p) {
  if (p == u"/") return {{}, p};
  const size_t at = p.rfind(u'/');
  if (at == std::u16string_view::npos) return {{}, p};
  return {at == 0 ? p.substr(0, 1) : p.substr(0, at), p.substr(at + 1)};
}

// A Windows path: a drive ("C:") and a server ("\\server") are roots named by the whole text.
TPathSplit SplitWindows(std::u16string_view p) {
  const bool unc = p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\';
  const size_t at = p.rfind(u'\\');
  if (at == std::u16string_view::npos || (unc && at < 2)) return {{}, p};
  const std::u16string_view name = p.substr(at + 1);
  return {p.substr(0, at), name.empty() ? p : name};
}

// The state of one import.
class TCsvImport {
public:
  TCsvImport(TNTFS_FILES& r, char sep) : R(r), Sep(sep) {}

  bool Run(std::istream& in, uint64_t size, bool& hasFiles, int64_t& line);

private:
  // tail: the fields after the path (tailMore false when there are none).
  bool ParseLine(std::string_view line, std::string_view& tail, bool& tailMore);
  void ParseDriveCapacity(std::string_view tail, bool tailMore);
  bool ParseDate(std::string_view field, TDateTime& out);
  PMFT_RECORD FolderRecord(std::u16string_view path, bool windows);
  std::u16string& Key(std::u16string_view path, bool windows);
  void Report(uint64_t consumed, uint64_t size);

  TNTFS_FILES& R;
  char Sep;
  std::unordered_map<std::u16string, PMFT_RECORD> Folders;
  std::u16string LastFolder;
  PMFT_RECORD LastRecord = nullptr;
  std::u16string KeyBuf, PathBuf;
  std::vector<std::u16string_view> Chain;
  std::unordered_map<long long, long long> ZoneOffsets;  // local hour -> UTC minus local, seconds
  std::string Header;
  uint64_t Counter = kFirstRecNo;
  int64_t FileRows = 0, FolderRows = 0, LineNo = 0;
  int64_t DateErrorLine = 0;
  bool DateError = false;
  bool HasFiles = false;
};

std::u16string& TCsvImport::Key(std::u16string_view path, bool windows) {
  KeyBuf.assign(path);
  if (windows) UpcaseString(KeyBuf);
  return KeyBuf;
}

// The folder record of path, made with its missing ancestors (outermost first, so they are
// numbered top-down).
PMFT_RECORD TCsvImport::FolderRecord(std::u16string_view path, bool windows) {
  Chain.clear();
  PMFT_RECORD top = nullptr;
  for (std::u16string_view p = path; !p.empty();) {
    auto found = Folders.find(Key(p, windows));
    if (found != Folders.end()) {
      top = found->second;
      break;
    }
    Chain.push_back(p);
    p = (windows ? SplitWindows(p) : SplitLinux(p)).parent;
  }
  PMFT_RECORD parent = top;
  for (size_t i = Chain.size(); i-- > 0;) {
    const std::u16string_view p = Chain[i];
    PMFT_RECORD f = R.NewRecord();
    f->FileRecFlags = 2;
    f->RecNo = Counter++;
    R.Store().SetName(*f, (windows ? SplitWindows(p) : SplitLinux(p)).name);
    f->ParentMFTRec = parent;
    R.AddFileRec(f);
    R.AddDirRec(f);
    Folders.emplace(Key(p, windows), f);
    parent = f;
  }
  LastFolder.assign(path);
  LastRecord = parent;
  return parent;
}

bool TCsvImport::ParseDate(std::string_view field, TDateTime& out) {
  const int y = DatePart(field, 0, 4), mo = DatePart(field, 5, 2), d = DatePart(field, 8, 2);
  const int h = DatePart(field, 11, 2), mi = DatePart(field, 14, 2), s = DatePart(field, 17, 2);
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59) {
    DateError = true;
    DateErrorLine = LineNo;
    R.CancelProcess();
    out = 0;
    return false;
  }
  const long long localSeconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  // The export wrote the zone's time of that date; the offset is asked once per local hour.
  const long long hourKey = localSeconds / 3600 - (localSeconds % 3600 < 0 ? 1 : 0);
  auto cached = ZoneOffsets.find(hourKey);
  long long utcMinusLocal;
  if (cached != ZoneOffsets.end()) {
    utcMinusLocal = cached->second;
  } else {
    const auto utc = platform::LocalToUnixSeconds(y, mo, d, h, 0, 0);
    // Where the zone cannot place it, the reader's fixed offset stands in.
    utcMinusLocal = utc ? *utc - (localSeconds - mi * 60 - s) : -std::llround(R.Fgmttimeoffset * 86400.0);
    ZoneOffsets.emplace(hourKey, utcMinusLocal);
  }
  const long long utc = localSeconds + utcMinusLocal;
  const long long day = utc / 86400 - (utc % 86400 < 0 ? 1 : 0);
  const double time = double(utc - day * 86400) / 86400.0;
  // Days before 1899-12-30 carry their time of day below the whole day, as stored dates do.
  const double serial = double(day + kUnixEpochDay);
  out = serial >= 0 ? serial + time : serial - time;
  return true;
}

bool TCsvImport::ParseLine(std::string_view line, std::string_view& tail, bool& tailMore) {
  if (line.size() < 2 || line[0] != '"') return false;
  // The path ends at the quote that a separator (or the line's end) follows, so a name made
  // here that holds a quote still reads whole.
  size_t close = 1;
  for (;; ++close) {
    close = line.find('"', close);
    if (close == std::string_view::npos) return false;
    if (close + 1 == line.size() || line[close + 1] == Sep) break;
  }
  const std::string_view pathBytes = line.substr(1, close - 1);
  std::string_view rest = close + 1 < line.size() ? line.substr(close + 2) : std::string_view();
  bool more = close + 1 < line.size();
  tail = rest;
  tailMore = more;

  PathBuf.clear();
  platform::AppendUtf8AsUtf16(pathBytes, PathBuf);
  if (PathBuf.empty()) return false;
  const bool windows = PathBuf[0] != u'/';
  const char16_t sep = windows ? u'\\' : u'/';
  if (!windows) {
    // Empty parts of a path made here would make nameless folders.
    PathBuf.erase(std::unique(PathBuf.begin(), PathBuf.end(),
                              [](char16_t a, char16_t b) { return a == u'/' && b == u'/'; }),
                  PathBuf.end());
  }

  std::string_view f[6];  // fields 2 to 7
  for (auto& field : f)
    if (!NextField(rest, more, Sep, field)) break;

  TDateTime modified = 0;
  if (!ParseDate(f[2], modified)) return false;

  const bool folder = PathBuf.back() == sep;
  std::u16string_view path = PathBuf;
  if (folder && path.size() > 1) path.remove_suffix(1);
  TPathSplit split = windows ? SplitWindows(path) : SplitLinux(path);
  // The export marks a file whose name has no "." with one at its end; the name had none.
  if (!folder && split.name.size() > 1 && split.name.find(u'.') == split.name.size() - 1)
    split.name.remove_suffix(1);
  if (split.name.empty()) return false;

  PMFT_RECORD r = nullptr;
  if (folder) {
    // A folder listed again, or made earlier for a row below it, takes this row's values.
    auto found = Folders.find(Key(path, windows));
    if (found != Folders.end()) r = found->second;
  }
  const bool fresh = r == nullptr;
  if (fresh) {
    PMFT_RECORD parent = nullptr;
    if (!split.parent.empty()) {
      if (LastRecord && split.parent == LastFolder)
        parent = LastRecord;
      else
        parent = FolderRecord(split.parent, windows);
    }
    r = R.NewRecord();
    r->ParentMFTRec = parent;
  }
  r->FileSize = ParseNumber(f[0]);
  r->AllocSize = ParseNumber(f[1]);
  r->DoNotCountFlag = f[1].size() > 1 && f[1][0] == '0';
  r->ModifiedDate = modified;
  r->DOSAttrib = uint32_t(ParseNumber(f[3], std::numeric_limits<uint32_t>::max()));
  if (folder) {
    r->FileRecFlags = 2;
    const auto files = int32_t(ParseNumber(f[4], std::numeric_limits<int32_t>::max()));
    const auto dirs = int32_t(ParseNumber(f[5], std::numeric_limits<int32_t>::max()));
    if (files || dirs || r->Folder) {
      TFOLDER_TOTALS& t = R.Store().EnsureFolder(*r);
      t.SubFoldersNumFiles = files;
      t.SubFoldersNumDirs = dirs;
    }
    ++FolderRows;
  } else {
    HasFiles = true;
    ++FileRows;
  }
  if (fresh) {
    R.Store().SetName(*r, split.name);
    r->RecNo = Counter++;
    R.AddFileRec(r);
    if (folder) {
      R.AddDirRec(r);
      Folders.emplace(Key(path, windows), r);
    }
  }
  return true;
}

void TCsvImport::ParseDriveCapacity(std::string_view tail, bool tailMore) {
  // The record's path is one field whatever it holds; the header's first name is bare.
  std::string_view header = Header, field, value;
  bool headerMore = true, lineMore = tailMore;
  NextField(header, headerMore, Sep, field);
  std::string_view rest = tail;
  for (;;) {
    if (!NextField(header, headerMore, Sep, field)) return;
    if (!NextField(rest, lineMore, Sep, value)) return;
    if (EqualsUpper(field, "DRIVECAPACITY")) break;
  }
  TDiskSizeInfo& d = R.CSVDinfo;
  d.totalspace = ParseNumber(value);
  d.hastotalandfreespace = true;
  uint64_t* next[] = {&d.freespace, &d.usedspace, &d.reservedspace};
  for (uint64_t* v : next) {
    if (NextField(rest, lineMore, Sep, value))
      *v = ParseNumber(value);
    else
      d.hastotalandfreespace = false;
  }
}

void TCsvImport::Report(uint64_t consumed, uint64_t size) {
  if (!R.OnProgress) return;
  const double percent = std::min(100.0, double(consumed) * 100.0 / double(std::max<uint64_t>(1, size)));
  R.OnProgress(R.index, int(percent), FileRows, FolderRows);
}

bool TCsvImport::Run(std::istream& in, uint64_t size, bool& hasFiles, int64_t& line) {
  TLineReader reader(in);
  std::string text;
  bool tooLong = false;
  const std::string marker = std::string(1, Sep) + "DRIVECAPACITY";
  if (reader.Next(text, tooLong)) {
    ++LineNo;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (!tooLong && HasUpper(text, marker)) Header = text;
  }
  bool taken = false;
  while (!R.Cancelled() && reader.Next(text, tooLong)) {
    ++LineNo;
    if (!tooLong) {
      if (!taken && !text.empty() && HasUpper(text, marker)) Header = text;
      std::string_view tail;
      bool tailMore = false;
      if (ParseLine(text, tail, tailMore)) {
        if (!taken && !Header.empty()) ParseDriveCapacity(tail, tailMore);
        taken = true;
      }
    }
    if (LineNo % kProgressLines == 0) Report(reader.Consumed(), size);
  }
  Report(reader.Consumed(), size);
  hasFiles = HasFiles;
  line = 0;
  if (DateError) {
    line = DateErrorLine;
    return false;
  }
  if (R.FDirList.empty()) {
    PMFT_RECORD root = R.NewRecord();
    root->FileRecFlags = 2;
    root->RecNo = kFirstRecNo;
    R.AddFileRec(root);
    R.AddDirRec(root);
    R.MFTRoot = root;
    return false;
  }
  return true;
}

}  // namespace

bool TNTFS_FILES::ImportCSVStream(std::istream& in, bool tsv, uint64_t size, bool& HasFilesFlag,
                                  int64_t& line) {
  HasFilesFlag = false;
  line = 0;
  CSVDinfo = {};
  TCsvImport import(*this, tsv ? '\t' : ',');
  return import.Run(in, std::max<uint64_t>(1, size), HasFilesFlag, line);
}

bool TNTFS_FILES::ImportCSVFile(const std::u16string& path, bool& HasFilesFlag, int64_t& line) {
  const std::string bytes = platform::Utf16ToUtf8(path);
  // The type is checked before reading: a named pipe would block the scan thread for good.
  const platform::TOpenSourceResult opened = platform::OpenSourceFile(bytes, false);
  if (opened.Fd < 0) throw EEngineError("Cannot open the CSV file: " + opened.Error);
  __gnu_cxx::stdio_filebuf<char> file(opened.Fd, std::ios::in | std::ios::binary);
  std::istream in(&file);
  struct stat st {};
  const uint64_t size = fstat(opened.Fd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 1;
  std::u16string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::u16string();
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return ImportCSVStream(in, ext == u".tsv", size, HasFilesFlag, line);
}

void TNTFS_FILES::DoCSVImport() {
  platform::DebugLog("ProcessMFTRecordStart - ImportCSVFile");
  int64_t line = 0;
  bool hasFiles = false;
  const bool ok = ImportCSVFile(FSource, hasFiles, line);
  CSVHasFilesFlag = hasFiles;
  // Names of a Windows-made export are found again without regard to case.
  FDescriptor.CaseInsensitive = !FFileList.empty() && PathSeparatorOf(*FFileList.front()) == u'\\';
  if (!ok) {
    const std::string number = std::to_string(line);
    SetError(u"Failed to import CSV file (line " + std::u16string(number.begin(), number.end()) + u")");
  }
}

}  // namespace quarnel::engine
