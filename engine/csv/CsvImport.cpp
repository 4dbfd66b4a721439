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
#include "engine/csv/CsvFormat.h"
#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "platform/DebugLog.h"
#include "platform/volume/TVolume.h"
#include "platform/text/Utf.h"
#include "platform/time/LocalToUtc.h"

namespace quarnel::engine {

namespace {

constexpr int kProgressLines = 500;
constexpr uint64_t kFirstRecNo = 5;
constexpr long long kUnixEpochDay = 25569;  // 1970-01-01 as a day number

std::u16string ToU16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string LineText(int64_t line, std::string_view why) {
  return u"line " + ToU16(std::to_string(line)) + u": " + ToU16(why);
}

bool EqualsUpper(std::string_view field, std::string_view what) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  if (field.size() != what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(field[i])) != what[i]) return false;
  return true;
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

// A record found by its parent and its name; Windows-made files match names without regard
// to case. The set holds records, so its memory grows with the rows, not with their depth.
struct TChildKey {
  const TMFT_RECORD* Parent;
  std::u16string_view Name;
};

// Open addressing over (hash, record): a look-up that misses touches only the table, and a
// hit checks the record once its full hash matched.
class TChildSet {
public:
  explicit TChildSet(bool fold) : FFold(fold) {}

  PMFT_RECORD Find(const TChildKey& k) const { return Find(k, Hash(k)); }
  // The look-up in two steps, so the table's memory is on its way while the row is parsed.
  uint64_t Prefetch(const TChildKey& k) const {
    const uint64_t h = Hash(k);
    if (!FSlots.empty()) __builtin_prefetch(&FSlots[h & FMask]);
    return h;
  }
  PMFT_RECORD Find(const TChildKey& k, uint64_t h) const {
    if (FSlots.empty()) return nullptr;
    for (size_t i = h & FMask;; i = (i + 1) & FMask) {
      const TSlot& s = FSlots[i];
      if (!s.Rec) return nullptr;
      if (s.Hash == h && Same(k, TChildKey{s.Rec->ParentMFTRec, s.Rec->Name()})) return s.Rec;
    }
  }
  void Insert(PMFT_RECORD r) {
    Insert(r, Hash(TChildKey{r->ParentMFTRec, r->Name()}));
  }
  void Insert(PMFT_RECORD r, uint64_t h) {
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    Place(TSlot{h, r});
    ++FCount;
  }

private:
  struct TSlot {
    uint64_t Hash = 0;
    PMFT_RECORD Rec = nullptr;
  };
  uint64_t Hash(const TChildKey& k) const {
    uint64_t h = 1469598103934665603ULL ^ (reinterpret_cast<uintptr_t>(k.Parent) * 0x9E3779B97F4A7C15ULL);
    for (char16_t u : k.Name) h = (h ^ (FFold ? Upcase(u) : u)) * 1099511628211ULL;
    return h ^ (h >> 32);
  }
  bool Same(const TChildKey& a, const TChildKey& b) const {
    if (a.Parent != b.Parent || a.Name.size() != b.Name.size()) return false;
    if (!FFold) return a.Name == b.Name;
    for (size_t i = 0; i < a.Name.size(); ++i)
      if (Upcase(a.Name[i]) != Upcase(b.Name[i])) return false;
    return true;
  }
  void Place(const TSlot& slot) {
    size_t i = slot.Hash & FMask;
    while (FSlots[i].Rec) i = (i + 1) & FMask;
    FSlots[i] = slot;
  }
  void Grow() {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(std::max<size_t>(64, old.size() * 2), TSlot{});
    FMask = FSlots.size() - 1;
    for (const TSlot& s : old)
      if (s.Rec) Place(s);
  }

  bool FFold;
  std::vector<TSlot> FSlots;
  size_t FMask = 0, FCount = 0;
};

// The state of one import.
class TCsvImport {
public:
  TCsvImport(TNTFS_FILES& r, char sep) : R(r), Sep(sep) {}

  bool Run(std::istream& in, uint64_t size, bool& hasFiles, int64_t& line);

private:
  enum class TRow { Taken, Skipped, Failed };
  TRow TakeRow(const std::vector<std::string_view>& f);
  bool SplitPath(bool windows);
  PMFT_RECORD Find(const TMFT_RECORD* parent, std::u16string_view name, bool windows);
  PMFT_RECORD MakeFolder(PMFT_RECORD parent, std::u16string_view name, bool windows);
  void ParseDriveCapacity(const std::vector<std::string_view>& f);
  bool ParseDate(std::string_view field, TDateTime& out);
  void Report(uint64_t consumed, uint64_t size);
  void Warn(std::string_view why) { R.ImportWarnings.push_back(LineText(LineNo, why)); }
  TRow Fail(std::string_view why) {
    FailLine = LineNo;
    R.ImportFailure = LineText(LineNo, why);
    R.CancelProcess();
    return TRow::Failed;
  }

  TNTFS_FILES& R;
  char Sep;
  TChildSet Linux{false};
  TChildSet Windows{true};
  // The parent part of the last row's path and its record: rows come folder by folder.
  std::u16string LastFolder;
  PMFT_RECORD LastRecord = nullptr;
  std::u16string PathBuf;
  std::vector<std::u16string_view> Parts;  // root first, then each name
  std::unordered_map<long long, long long> ZoneOffsets;  // local hour -> UTC minus local, seconds
  std::vector<std::string> Header;
  size_t CapacityColumn = 0;  // 0: none
  size_t RequiredFields = csv::kBaseColumnCount;
  uint64_t Counter = kFirstRecNo;
  int64_t FileRows = 0, FolderRows = 0, LineNo = 0, FailLine = 0;
  bool HasFiles = false;
  bool CapacityTaken = false;
};

bool TCsvImport::ParseDate(std::string_view field, TDateTime& out) {
  csv::TLocalDate d;
  out = 0;
  if (!csv::ParseDateFields(field, d)) return false;
  if (d.IsZeroDate()) return true;  // what the export writes for a date it could not convert
  const long long localSeconds =
      DaysFromCivil(d.Year, d.Month, d.Day) * 86400 + d.Hour * 3600 + d.Minute * 60 + d.Second;
  // The export wrote the zone's time of that date; the offset is asked once per local hour.
  const long long hourKey = localSeconds / 3600 - (localSeconds % 3600 < 0 ? 1 : 0);
  auto cached = ZoneOffsets.find(hourKey);
  long long utcMinusLocal;
  if (cached != ZoneOffsets.end()) {
    utcMinusLocal = cached->second;
  } else {
    const auto utc = platform::LocalToUnixSeconds(d.Year, d.Month, d.Day, d.Hour, 0, 0);
    // Where the zone cannot place it, the reader's fixed offset stands in.
    utcMinusLocal = utc ? *utc - (localSeconds - d.Minute * 60 - d.Second)
                        : -std::llround(R.Fgmttimeoffset * 86400.0);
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

// Parts of PathBuf (without a folder's trailing separator): a path made here starts at "/";
// a Windows path at its drive ("C:") or server ("\\server"), or is one bare name.
bool TCsvImport::SplitPath(bool windows) {
  Parts.clear();
  std::u16string_view p = PathBuf;
  const char16_t sep = windows ? u'\\' : u'/';
  if (!windows) {
    Parts.push_back(p.substr(0, 1));
    p.remove_prefix(1);
  } else {
    const size_t from = p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\' ? 2 : 0;
    const size_t at = p.find(u'\\', from);
    Parts.push_back(p.substr(0, at));
    p = at == std::u16string_view::npos ? std::u16string_view() : p.substr(at + 1);
  }
  while (!p.empty()) {
    const size_t at = p.find(sep);
    const std::u16string_view name = p.substr(0, at);
    // Empty parts (doubled separators) would make nameless folders.
    if (!name.empty()) Parts.push_back(name);
    p = at == std::u16string_view::npos ? std::u16string_view() : p.substr(at + 1);
  }
  for (std::u16string_view name : Parts)
    if (name == u"." || name == u"..") return false;
  return !Parts.front().empty();
}

PMFT_RECORD TCsvImport::Find(const TMFT_RECORD* parent, std::u16string_view name, bool windows) {
  return (windows ? Windows : Linux).Find(TChildKey{parent, name});
}

PMFT_RECORD TCsvImport::MakeFolder(PMFT_RECORD parent, std::u16string_view name, bool windows) {
  PMFT_RECORD f = R.NewRecord();
  f->FileRecFlags = 2;
  f->RecNo = Counter++;
  R.Store().SetName(*f, name);
  f->ParentMFTRec = parent;
  R.AddFileRec(f);
  R.AddDirRec(f);
  (windows ? Windows : Linux).Insert(f);
  return f;
}

TCsvImport::TRow TCsvImport::TakeRow(const std::vector<std::string_view>& f) {
  PathBuf.clear();
  platform::AppendUtf8AsUtf16(f[0], PathBuf);
  if (PathBuf.empty()) return TRow::Skipped;
  const bool windows = PathBuf[0] != u'/';
  const char16_t sep = windows ? u'\\' : u'/';

  const bool folder = PathBuf.back() == sep;
  while (PathBuf.size() > 1 && PathBuf.back() == sep) PathBuf.pop_back();
  if (!SplitPath(windows)) return Fail("a path may not hold \".\" or \"..\"");
  std::u16string_view name = Parts.back();
  // A Windows-made export marks a file whose name has no "." with one at its end (Windows
  // names cannot end in "."); on Linux "a." is a name of its own.
  if (windows && !folder && Parts.size() > 1 && name.size() > 1 && name.find(u'.') == name.size() - 1)
    name.remove_suffix(1);

  // The parent, made with its missing ancestors (outermost first, so they are numbered
  // top-down).
  PMFT_RECORD parent = nullptr;
  if (Parts.size() > 1) {
    const std::u16string_view folderText =
        std::u16string_view(PathBuf).substr(0, size_t(Parts[Parts.size() - 1].data() - PathBuf.data()));
    if (LastRecord && folderText == LastFolder) {
      parent = LastRecord;
    } else {
      for (size_t i = 0; i + 1 < Parts.size(); ++i) {
        PMFT_RECORD next = Find(parent, Parts[i], windows);
        if (next && !next->IsFolder()) {
          Warn("a file is listed as a folder; the row is skipped");
          return TRow::Skipped;
        }
        parent = next ? next : MakeFolder(parent, Parts[i], windows);
      }
      LastFolder.assign(folderText);
      LastRecord = parent;
    }
  }

  TChildSet& set = windows ? Windows : Linux;
  const TChildKey key{parent, name};
  const uint64_t hash = set.Prefetch(key);
  TDateTime modified = 0;
  if (!ParseDate(f[3], modified)) return Fail("invalid date");

  // A path listed again, or a folder made earlier for a row below it, is one record that
  // takes this row's values.
  PMFT_RECORD r = set.Find(key, hash);
  if (r && r->IsFolder() != folder) {
    Warn(folder ? "a file is listed as a folder; the row is skipped"
                : "a folder is listed as a file; the row is skipped");
    return TRow::Skipped;
  }
  const bool fresh = r == nullptr;
  if (fresh) {
    r = R.NewRecord();
    r->ParentMFTRec = parent;
  }
  r->FileSize = csv::ParseNumber(f[1]);
  r->AllocSize = csv::ParseNumber(f[2]);
  r->DoNotCountFlag = f[2].size() > 1 && f[2][0] == '0';
  r->ModifiedDate = modified;
  r->DOSAttrib = uint32_t(csv::ParseNumber(f[4], std::numeric_limits<uint32_t>::max()));
  if (folder) {
    r->FileRecFlags = 2;
    const auto files = int32_t(csv::ParseNumber(f[5], std::numeric_limits<int32_t>::max()));
    const auto dirs = int32_t(csv::ParseNumber(f[6], std::numeric_limits<int32_t>::max()));
    if (files || dirs || r->Folder) {
      TFOLDER_TOTALS& t = R.Store().EnsureFolder(*r);
      t.SubFoldersNumFiles = files;
      t.SubFoldersNumDirs = dirs;
    }
    if (fresh) ++FolderRows;
  } else {
    HasFiles = true;
    if (fresh) ++FileRows;
  }
  if (fresh) {
    R.Store().SetName(*r, name);
    r->RecNo = Counter++;
    R.AddFileRec(r);
    if (folder) R.AddDirRec(r);
    set.Insert(r, hash);
  }
  return TRow::Taken;
}

void TCsvImport::ParseDriveCapacity(const std::vector<std::string_view>& f) {
  TDiskSizeInfo& d = R.CSVDinfo;
  if (CapacityColumn == 0 || f.size() <= CapacityColumn) return;
  d.totalspace = csv::ParseNumber(f[CapacityColumn]);
  d.hastotalandfreespace = f.size() >= CapacityColumn + 4;
  uint64_t* next[] = {&d.freespace, &d.usedspace, &d.reservedspace};
  for (size_t k = 0; k < 3; ++k)
    if (CapacityColumn + 1 + k < f.size()) *next[k] = csv::ParseNumber(f[CapacityColumn + 1 + k]);
}

void TCsvImport::Report(uint64_t consumed, uint64_t size) {
  if (!R.OnProgress) return;
  const double percent = std::min(100.0, double(consumed) * 100.0 / double(std::max<uint64_t>(1, size)));
  R.OnProgress(R.index, int(percent), FileRows, FolderRows);
}

bool TCsvImport::Run(std::istream& in, uint64_t size, bool& hasFiles, int64_t& line) {
  csv::TRecordReader reader(in, Sep);
  std::vector<std::string_view> fields;
  bool tooLong = false;
  // The header: nothing precedes it; its names say where the capacity block is.
  auto takeHeader = [&] {
    Header.assign(fields.begin(), fields.end());
    if (!Header.empty() && Header[0].compare(0, 3, csv::kByteOrderMark) == 0) Header[0].erase(0, 3);
    CapacityColumn = 0;
    for (size_t k = 1; k < Header.size(); ++k)
      if (EqualsUpper(Header[k], csv::kCapacityColumns[0])) CapacityColumn = k;
    // Rows other than a root's end before the capacity block.
    RequiredFields = std::max<size_t>(csv::kBaseColumnCount, CapacityColumn ? CapacityColumn : Header.size());
  };
  int64_t records = 0;
  if (reader.Next(fields, tooLong)) {
    LineNo = reader.LineNumber();
    if (!tooLong) takeHeader();
  }
  while (!R.Cancelled() && reader.Next(fields, tooLong)) {
    LineNo = reader.LineNumber();
    if (tooLong) {
      Warn("the row is too long; it is skipped");
    } else if (fields.size() == 1 && fields[0].empty()) {
      // an empty line
    } else if (!CapacityTaken && !reader.FirstQuoted() &&
               std::any_of(fields.begin(), fields.end(),
                           [](std::string_view f) { return EqualsUpper(f, csv::kCapacityColumns[0]); })) {
      takeHeader();  // a header again, as files joined end to end hold
    } else if (!reader.FirstQuoted()) {
      Warn("the path is not in double quotes; the row is skipped");
    } else if (fields.size() < RequiredFields) {
      Warn("the row is cut short; it is skipped");
    } else {
      const TRow row = TakeRow(fields);
      if (row == TRow::Failed) break;
      if (row == TRow::Taken && !CapacityTaken) {
        ParseDriveCapacity(fields);
        CapacityTaken = true;
      }
    }
    if (++records % kProgressLines == kProgressLines - 1) Report(reader.Consumed(), size);
  }
  Report(reader.Consumed(), size);
  hasFiles = HasFiles;
  line = FailLine;
  if (FailLine) return false;
  if (R.FDirList.empty()) {
    PMFT_RECORD root = R.NewRecord();
    root->FileRecFlags = 2;
    root->RecNo = kFirstRecNo;
    R.AddFileRec(root);
    R.AddDirRec(root);
    R.MFTRoot = root;
    R.ImportFailure = u"no folder found";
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
  ImportFailure.clear();
  ImportWarnings.clear();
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
  if (!ok) SetError(u"Failed to import CSV file (" + ImportFailure + u")");
}

}  // namespace quarnel::engine
