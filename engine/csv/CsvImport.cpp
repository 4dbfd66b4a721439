// Reads a CSV/TSV export back as a source. Each row names one file or folder by its full
// path; the folders the paths pass through are made when no row lists them, so the tree
// comes back whole. Windows-made files have "\" paths and a drive or \\server root, and
// their folders match without regard to case; files made here have "/" paths, matched
// exactly. The bytes are UTF-8 (the export writes it with a byte-order mark); a byte that
// is no valid UTF-8 keeps its value through the lossless escape, as file names do.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/EngineError.h"
#include "engine/csv/CsvFormat.h"
#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "platform/DebugLog.h"
#include "platform/memory/ZeroedBlock.h"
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

// Zeroed memory for a large array, on large pages where the system has them: fewer page
// faults, and fewer address-translation misses where it is probed at random.
platform::TZeroedBlock LargeBlock(size_t bytes) {
  platform::TZeroedBlock block(bytes);
  const std::span<std::byte> pages = block.Pages();
  if (!pages.empty()) madvise(pages.data(), pages.size(), MADV_HUGEPAGE);
  return block;
}

// A record's key is its parent and its name; its hash is that of the names on its path,
// so the parse threads can take it before the parent is known, and the assembly can fetch
// a row's slot ahead. Windows-made files match names without regard to case.
uint64_t NameHash(std::u16string_view name, bool fold) {
  uint64_t h = 1469598103934665603ULL;
  for (char16_t u : name) h = (h ^ (fold ? Upcase(u) : u)) * 1099511628211ULL;
  return h;
}

// The hash of a path one name longer than that of parentHash.
uint64_t PathHash(uint64_t parentHash, uint64_t nameHash) {
  uint64_t h = nameHash ^ (parentHash * 0x9E3779B97F4A7C15ULL);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  return h ^ (h >> 33);
}

// Records found by their parent and their name. Open addressing over (hash, record): a
// look-up that misses touches only the table, and a hit checks the record once its full
// hash matched. The set holds records, so its memory grows with the rows, not with their
// depth.
class TChildSet {
public:
  explicit TChildSet(bool fold) : FFold(fold) {}

  // Room for n records without growing.
  void Reserve(size_t n) {
    if ((n + 1) * 2 > FSize) Rehash(std::max<size_t>(64, (n + 1) * 2));
  }
  // Starts the slot's memory on its way while other rows are taken.
  void Prefetch(uint64_t h) const {
    if (!FSize) return;
#if defined(__x86_64__)
    // As an instruction of its own: the compiler's prefetch built-in was dropped here.
    asm volatile("prefetcht0 %0" : : "m"(Slots()[Home(h)]));
#else
    __builtin_prefetch(&Slots()[Home(h)]);
#endif
  }
  PMFT_RECORD Find(const TMFT_RECORD* parent, std::u16string_view name, uint64_t h) const {
    if (!FSize) return nullptr;
    const TSlot* slots = Slots();
    for (size_t i = Home(h);; i = Next(i)) {
      const TSlot& s = slots[i];
      if (!s.Rec) return nullptr;
      if (s.Hash == h && s.Rec->ParentMFTRec == parent && Same(name, s.Rec->Name())) return s.Rec;
    }
  }
  size_t Count() const { return FCount; }
  std::span<std::byte> Pages() const { return FSlots.Pages(); }
  void Insert(PMFT_RECORD r, uint64_t h) {
    if ((FCount + 1) * 2 > FSize) Rehash(std::max<size_t>(64, FSize * 2));
    Place(TSlot{h, r});
    ++FCount;
  }

private:
  struct TSlot {
    uint64_t Hash = 0;
    PMFT_RECORD Rec = nullptr;
  };
  bool Same(std::u16string_view a, std::u16string_view b) const {
    if (a.size() != b.size()) return false;
    if (!FFold) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
      if (Upcase(a[i]) != Upcase(b[i])) return false;
    return true;
  }
  TSlot* Slots() const { return static_cast<TSlot*>(FSlots.Data()); }
  // A hash's first slot: its high bits scaled to the table, so the table can have any size
  // and take no more memory than the rows need.
  size_t Home(uint64_t h) const { return size_t((static_cast<unsigned __int128>(h) * FSize) >> 64); }
  size_t Next(size_t i) const { return i + 1 == FSize ? 0 : i + 1; }
  void Place(const TSlot& slot) {
    TSlot* slots = Slots();
    size_t i = Home(slot.Hash);
    while (slots[i].Rec) i = Next(i);
    slots[i] = slot;
  }
  // Zeroed memory is a table of empty slots.
  void Rehash(size_t slots) {
    platform::TZeroedBlock old = std::move(FSlots);
    const size_t oldSize = FSize;
    const TSlot* from = static_cast<const TSlot*>(old.Data());
    FSlots = LargeBlock(slots * sizeof(TSlot));
    FSize = slots;
    for (size_t i = 0; i < oldSize; ++i)
      if (from[i].Rec) Place(from[i]);
  }

  bool FFold;
  platform::TZeroedBlock FSlots;
  size_t FSize = 0, FCount = 0;
};

// Local export dates as stored dates. The zone's offset is asked once per local hour; one
// per thread.
class TDateReader {
public:
  explicit TDateReader(double gmtOffsetDays) : FGmtOffset(gmtOffsetDays) {}
  bool Parse(std::string_view field, TDateTime& out);

private:
  double FGmtOffset;
  std::unordered_map<long long, long long> FZoneOffsets;  // local hour -> UTC minus local, seconds
};

bool TDateReader::Parse(std::string_view field, TDateTime& out) {
  csv::TLocalDate d;
  out = 0;
  if (!csv::ParseDateFields(field, d)) return false;
  if (d.IsZeroDate()) return true;  // what the export writes for a date it could not convert
  const long long localSeconds =
      DaysFromCivil(d.Year, d.Month, d.Day) * 86400 + d.Hour * 3600 + d.Minute * 60 + d.Second;
  const long long hourKey = localSeconds / 3600 - (localSeconds % 3600 < 0 ? 1 : 0);
  auto cached = FZoneOffsets.find(hourKey);
  long long utcMinusLocal;
  if (cached != FZoneOffsets.end()) {
    utcMinusLocal = cached->second;
  } else {
    const auto utc = platform::LocalToUnixSeconds(d.Year, d.Month, d.Day, d.Hour, 0, 0);
    // Where the zone cannot place it, the reader's fixed offset stands in.
    utcMinusLocal = utc ? *utc - (localSeconds - d.Minute * 60 - d.Second) : -std::llround(FGmtOffset * 86400.0);
    FZoneOffsets.emplace(hourKey, utcMinusLocal);
  }
  const long long utc = localSeconds + utcMinusLocal;
  const long long day = utc / 86400 - (utc % 86400 < 0 ? 1 : 0);
  const double time = double(utc - day * 86400) / 86400.0;
  // Days before 1899-12-30 carry their time of day below the whole day, as stored dates do.
  const double serial = double(day + kUnixEpochDay);
  out = serial >= 0 ? serial + time : serial - time;
  return true;
}

// One name of a path in its block's text, with the hash of the path up to it.
struct TPart {
  uint64_t At;
  uint32_t Len;
  uint64_t Hash;
};

// A record as a parse thread leaves it: everything that needs no other row.
struct TRowItem {
  uint64_t Start = 0, End = 0;  // the record's bytes in the file
  int64_t Line = 0;             // where it begins, counted from its block's start (1)
  uint32_t FieldCount = 0;
  bool TooLong = false, FirstQuoted = false, Empty = false, CapacityName = false;
  // The rest is filled for a row with a quoted path and the seven columns.
  bool Parsed = false, EmptyPath = false, BadPath = false, Windows = false, Folder = false;
  bool DateOk = false, DoNotCount = false;
  // The names on the path: the parent part (up to the last name) is held once for the rows
  // of one folder that follow each other, the last name for each row. Offsets are into the
  // block's text and parts.
  uint32_t PartsCount = 0, FolderLen = 0, NameLen = 0;
  uint64_t FolderAt = 0, FolderPartsAt = 0, NameAt = 0;
  uint64_t NameHash = 0;  // of the whole path
  uint64_t Size = 0, Alloc = 0;
  TDateTime Modified = 0;
  uint32_t Attrib = 0;
  int32_t Files = 0, Dirs = 0;
};

// Where the bytes come from: read at any offset, from any thread.
class TSource {
public:
  virtual ~TSource() = default;
  // Up to n bytes at that offset; fewer only where the bytes end.
  virtual size_t ReadAt(uint64_t at, char* to, size_t n) const = 0;
};

class TFileSource final : public TSource {
public:
  explicit TFileSource(int fd) : FFd(fd) {}
  size_t ReadAt(uint64_t at, char* to, size_t n) const override {
    size_t got = 0;
    while (got < n) {
      const ssize_t r = pread(FFd, to + got, n - got, off_t(at + got));
      if (r == 0) break;
      if (r < 0) {
        if (errno == EINTR) continue;
        // Ending where the read failed would pass a part of the file off as the whole.
        throw EEngineError("Cannot read the CSV file: " + std::generic_category().message(errno));
      }
      got += size_t(r);
    }
    return got;
  }

private:
  int FFd;
};

class TMemorySource final : public TSource {
public:
  explicit TMemorySource(std::string_view bytes) : FBytes(bytes) {}
  size_t ReadAt(uint64_t at, char* to, size_t n) const override {
    if (at >= FBytes.size()) return 0;
    n = std::min<uint64_t>(n, FBytes.size() - at);
    std::memcpy(to, FBytes.data() + at, n);
    return n;
  }

private:
  std::string_view FBytes;
};

// The source from an offset on as a stream, for the reader: records of any length are read
// through it in pieces. Read errors reach the reader's caller (the stream rethrows them).
class TSourceStream {
public:
  TSourceStream(const TSource& source, uint64_t at) : FBuf(source, at), FIn(&FBuf) {
    FIn.exceptions(std::ios::badbit);
  }
  std::istream& In() { return FIn; }

private:
  class TBuf final : public std::streambuf {
  public:
    TBuf(const TSource& source, uint64_t at) : FSource(source), FAt(at) {}

  protected:
    int_type underflow() override {
      if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
      const size_t n = FSource.ReadAt(FAt, FPiece.get(), kPiece);
      FAt += n;
      if (n == 0) return traits_type::eof();
      setg(FPiece.get(), FPiece.get(), FPiece.get() + n);
      return traits_type::to_int_type(*gptr());
    }

  private:
    static constexpr size_t kPiece = 64 << 10;
    const TSource& FSource;
    uint64_t FAt;
    std::unique_ptr<char[]> FPiece{new char[kPiece]};
  };
  TBuf FBuf;
  std::istream FIn;
};

// Records whose first byte lies in [.., Limit), parsed on their own from a copy of their
// bytes. The block guesses its first record at the first line start from From + 1 (From + 0
// for the first block); when a quoted field ran over that line start, the block is parsed
// again from where the one before it truly ended. The copy reaches a little past Limit, so
// the last record usually ends inside it; one that runs further is read on from the source.
struct TBlockStore {
  std::vector<TRowItem> Rows;
  std::u16string Text;
  std::vector<TPart> Parts;
  std::unique_ptr<char[]> Bytes;
  size_t Room = 0;
};
struct TBlock : TBlockStore {
  uint64_t From = 0, Limit = 0;
  uint64_t Held = 0;        // bytes copied from From on
  bool HeldToEnd = false;   // the source ends within them
  uint64_t Begin = 0;       // where the last parse began
  uint64_t End = 0;         // where the first record after the parsed ones begins
  int64_t EndLine = 1;      // its line, counted like TRowItem::Line
  bool Overran = false;     // the parse stopped at End, a record that runs past the bytes held
  size_t WindowsRows = 0, LinuxRows = 0;
  size_t NameUnits = 0;  // of the rows' last names, each with its terminating 0
  bool Ready = false;
  std::exception_ptr Error;
  std::string_view HeldBytes() const { return {Bytes.get(), size_t(Held)}; }
};

// The first offset after a line end at or after from (a CR LF counts as one end).
uint64_t LineStartFrom(std::string_view all, uint64_t from) {
  for (uint64_t i = from; i < all.size(); ++i) {
    if (all[i] == '\n') return i + 1;
    if (all[i] == '\r') return i + 1 < all.size() && all[i + 1] == '\n' ? i + 2 : i + 1;
  }
  return all.size();
}

// Parts of the path (without a folder's trailing separator): a path made here starts at
// "/"; a Windows path at its drive ("C:") or server ("\\server"), or is one bare name.
// False for a "." or ".." or an empty root.
bool SplitPath(std::u16string_view p, bool windows, std::vector<std::u16string_view>& parts) {
  parts.clear();
  const char16_t sep = windows ? u'\\' : u'/';
  if (!windows) {
    parts.push_back(p.substr(0, 1));
    p.remove_prefix(1);
  } else {
    const size_t from = p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\' ? 2 : 0;
    const size_t at = p.find(u'\\', from);
    parts.push_back(p.substr(0, at));
    p = at == std::u16string_view::npos ? std::u16string_view() : p.substr(at + 1);
  }
  while (!p.empty()) {
    const size_t at = p.find(sep);
    const std::u16string_view name = p.substr(0, at);
    // Empty parts (doubled separators) would make nameless folders.
    if (!name.empty()) parts.push_back(name);
    p = at == std::u16string_view::npos ? std::u16string_view() : p.substr(at + 1);
  }
  for (std::u16string_view name : parts)
    if (name == u"." || name == u"..") return false;
  return !parts.front().empty();
}

// Parses a block's records; stops early once cancelled.
class TBlockParser {
public:
  TBlockParser(const TSource& source, char sep, double gmtOffsetDays, const TNTFS_FILES& r)
      : FSource(source), FSep(sep), FDates(gmtOffsetDays), R(r) {}
  // Copies the block's bytes and parses them from its guessed first record.
  void LoadAndParse(TBlock& b, uint64_t want);
  // Parses from `from`, a record start: out of the bytes held when they hold it and `held`
  // allows, else out of the source.
  void ParseFrom(TBlock& b, uint64_t from, bool held = true);

private:
  // cutAt: where the reader's bytes stop short of the source's end (a record reaching it may
  // go on), else UINT64_MAX.
  void Parse(TBlock& b, csv::TRecordReader& reader, uint64_t from, uint64_t cutAt);
  void TakeFields(TBlock& b, TRowItem& row);

  // The parent part last held in the block's text, for the rows after it.
  struct TFolder {
    bool Held = false;
    uint64_t At = 0;
    uint32_t Len = 0;
    uint64_t PartsAt = 0, Hash = 0;
  } FFolder;
  std::u16string FPath;
  const TSource& FSource;
  char FSep;
  TDateReader FDates;
  const TNTFS_FILES& R;
  std::vector<std::string_view> FFields;
  std::vector<std::u16string_view> FNames;
};

void TBlockParser::LoadAndParse(TBlock& b, uint64_t want) {
  if (b.Room < want) {
    b.Bytes.reset();
    b.Bytes.reset(new char[want]);
    b.Room = want;
  }
  b.Held = FSource.ReadAt(b.From, b.Bytes.get(), want);
  b.HeldToEnd = b.Held < want;
  ParseFrom(b, b.From == 0 ? 0 : b.From + LineStartFrom(b.HeldBytes(), 0));
}

void TBlockParser::ParseFrom(TBlock& b, uint64_t from, bool held) {
  if (held && from >= b.From && from <= b.From + b.Held) {
    csv::TRecordReader reader(b.HeldBytes().substr(from - b.From), FSep);
    Parse(b, reader, from, b.HeldToEnd ? UINT64_MAX : b.From + b.Held);
  } else {
    TSourceStream stream(FSource, from);
    csv::TRecordReader reader(stream.In(), FSep);
    Parse(b, reader, from, UINT64_MAX);
  }
}

void TBlockParser::Parse(TBlock& b, csv::TRecordReader& reader, uint64_t from, uint64_t cutAt) {
  b.Rows.clear();
  b.Text.clear();
  b.Parts.clear();
  b.WindowsRows = b.LinuxRows = 0;
  b.NameUnits = 0;
  b.Begin = from;
  b.Overran = false;
  FFolder = {};
  bool tooLong = false;
  for (;;) {
    const uint64_t at = from + reader.Consumed();
    if (at >= b.Limit || (b.Rows.size() % 4096 == 4095 && R.Cancelled())) break;
    const int64_t line = reader.NextLineNumber();
    // A record reaching the end of the bytes held may go on past them: it is read again.
    bool cut = at >= cutAt;
    if (!cut) {
      if (!reader.Next(FFields, tooLong)) break;
      cut = from + reader.Consumed() >= cutAt;
    }
    if (cut) {
      b.Overran = true;
      b.End = at;
      b.EndLine = line;
      return;
    }
    TRowItem& row = b.Rows.emplace_back();
    row.Start = at;
    row.End = from + reader.Consumed();
    row.Line = reader.LineNumber();
    row.TooLong = tooLong;
    row.FieldCount = uint32_t(FFields.size());
    row.FirstQuoted = reader.FirstQuoted();
    row.Empty = FFields.size() == 1 && FFields[0].empty();
    if (!tooLong && !row.FirstQuoted)
      row.CapacityName = std::any_of(FFields.begin(), FFields.end(), [](std::string_view f) {
        return EqualsUpper(f, csv::kCapacityColumns[0]);
      });
    if (!tooLong && row.FirstQuoted && FFields.size() >= size_t(csv::kBaseColumnCount)) TakeFields(b, row);
  }
  b.End = from + reader.Consumed();
  b.EndLine = reader.NextLineNumber();
}

void TBlockParser::TakeFields(TBlock& b, TRowItem& row) {
  const std::vector<std::string_view>& f = FFields;
  row.Parsed = true;
  FPath.clear();
  platform::AppendUtf8AsUtf16(f[0], FPath);
  if (FPath.empty()) {
    row.EmptyPath = true;
    return;
  }
  row.Windows = FPath[0] != u'/';
  ++(row.Windows ? b.WindowsRows : b.LinuxRows);
  const char16_t sep = row.Windows ? u'\\' : u'/';
  row.Folder = FPath.back() == sep;
  while (FPath.size() > 1 && FPath.back() == sep) FPath.pop_back();
  const std::u16string_view path = FPath;
  if (!SplitPath(path, row.Windows, FNames)) {
    row.BadPath = true;
    return;
  }
  std::u16string_view name = FNames.back();
  // A Windows-made export marks a file whose name has no "." with one at its end (Windows
  // names cannot end in "."); on Linux "a." is a name of its own.
  if (row.Windows && !row.Folder && FNames.size() > 1 && name.size() > 1 && name.find(u'.') == name.size() - 1)
    name = name.substr(0, name.size() - 1);
  row.PartsCount = uint32_t(FNames.size());
  uint64_t parentHash = 0;
  if (FNames.size() > 1) {
    const std::u16string_view folder = path.substr(0, size_t(name.data() - path.data()));
    if (!FFolder.Held || std::u16string_view(b.Text).substr(FFolder.At, FFolder.Len) != folder) {
      FFolder = {true, b.Text.size(), uint32_t(folder.size()), b.Parts.size(), 0};
      b.Text.append(folder);
      for (size_t i = 0; i + 1 < FNames.size(); ++i) {
        FFolder.Hash = PathHash(FFolder.Hash, NameHash(FNames[i], row.Windows));
        b.Parts.push_back(
            TPart{FFolder.At + uint64_t(FNames[i].data() - path.data()), uint32_t(FNames[i].size()), FFolder.Hash});
      }
    }
    row.FolderAt = FFolder.At;
    row.FolderLen = FFolder.Len;
    row.FolderPartsAt = FFolder.PartsAt;
    parentHash = FFolder.Hash;
  }
  row.NameAt = b.Text.size();
  row.NameLen = uint32_t(name.size());
  b.Text.append(name);
  b.NameUnits += name.size() + 1;
  row.NameHash = PathHash(parentHash, NameHash(name, row.Windows));

  row.DateOk = FDates.Parse(f[3], row.Modified);
  row.Size = csv::ParseNumber(f[1]);
  row.Alloc = csv::ParseNumber(f[2]);
  row.DoNotCount = f[2].size() > 1 && f[2][0] == '0';
  row.Attrib = uint32_t(csv::ParseNumber(f[4], std::numeric_limits<uint32_t>::max()));
  row.Files = int32_t(csv::ParseNumber(f[5], std::numeric_limits<int32_t>::max()));
  row.Dirs = int32_t(csv::ParseNumber(f[6], std::numeric_limits<int32_t>::max()));
}

// Memory the taking thread is about to write, brought in ahead by the parse threads: a page
// fault there holds up every thread, and fresh pages are sometimes slow to come.
struct TPages {
  std::span<std::byte> Table;  // a piece of the set's
  std::span<std::byte> Records, List, FileIndex, DirIndex, Names;
  size_t From = 0, To = 0;            // records (list and index entries alike)
  size_t NamesFrom = 0, NamesTo = 0;  // name units
  void Populate() const {
    // Bytes [from, to) of the span: the whole pages inside (the lists are not page-aligned).
    auto bring = [](std::span<std::byte> all, size_t from, size_t to) {
      to = std::min(to, all.size());
      if (from < to) platform::TZeroedBlock::PopulateRange(all.data() + from, to - from, false);
    };
    bring(Table, 0, Table.size());
    bring(Records, From * sizeof(TMFT_RECORD), To * sizeof(TMFT_RECORD));
    bring(List, From * sizeof(PMFT_RECORD), To * sizeof(PMFT_RECORD));
    bring(FileIndex, From * sizeof(int32_t), To * sizeof(int32_t));
    bring(DirIndex, From * sizeof(int32_t), To * sizeof(int32_t));
    bring(Names, NamesFrom * sizeof(char16_t), NamesTo * sizeof(char16_t));
  }
};

// The state of one import: blocks of lines are parsed on threads, then taken in file order
// by one thread, so every message names the same line and the same row wins as in a plain
// read from the top.
class TCsvImport {
public:
  TCsvImport(TNTFS_FILES& r, const TSource& source, char sep) : R(r), Source(source), Sep(sep) {}

  // size: the source's bytes as far as known (it is read to its end whatever it says).
  bool Run(uint64_t size, int threads, bool& hasFiles, int64_t& line);

private:
  enum class TRow { Taken, Skipped, Failed };
  // False when the import ends at this row.
  bool TakeItem(const TBlock& b, const TRowItem& row, int64_t line);
  TRow TakeRow(const TBlock& b, const TRowItem& row);
  void Prefetch(const TRowItem& row) const {
    if (!row.Parsed || row.EmptyPath || row.BadPath) return;
    (row.Windows ? Windows : Linux).Prefetch(row.NameHash);
  }
  std::vector<std::string_view>& ReadAgain(const TBlock& b, const TRowItem& row);
  PMFT_RECORD MakeFolder(PMFT_RECORD parent, std::u16string_view name, bool windows, uint64_t hash);
  void SetName(TMFT_RECORD& r, std::u16string_view name) {
    R.Store().SetName(r, name);
    if (!name.empty()) NameUnits += std::min<size_t>(name.size(), 0xFFFF) + 1;
  }
  // Records, names and lists in one piece each for the rows a block suggests, with their
  // pages; what the guess holds beyond the rows is never touched.
  TPages Reserve(const TBlock& b, double share, uint64_t size);
  void TakeHeader(const std::vector<std::string_view>& fields);
  void ParseDriveCapacity(const std::vector<std::string_view>& f);
  void Report(uint64_t consumed, uint64_t size);
  void Warn(std::string_view why) { R.ImportWarnings.push_back(LineText(LineNo, why)); }
  TRow Fail(std::string_view why) {
    FailLine = LineNo;
    R.ImportFailure = LineText(LineNo, why);
    R.CancelProcess();
    return TRow::Failed;
  }

  TNTFS_FILES& R;
  const TSource& Source;
  char Sep;
  std::unique_ptr<TSourceStream> AgainStream;
  std::unique_ptr<csv::TRecordReader> Again;
  std::vector<std::string_view> AgainFields;
  TChildSet Linux{false};
  TChildSet Windows{true};
  // The parent part of the last row's path and its record: rows come folder by folder.
  std::u16string LastFolder;
  PMFT_RECORD LastRecord = nullptr;
  std::vector<std::string> Header;
  size_t CapacityColumn = 0;  // 0: none
  size_t RequiredFields = csv::kBaseColumnCount;
  uint64_t Counter = kFirstRecNo;
  size_t NameUnits = 0;  // stored so far
  int64_t FileRows = 0, FolderRows = 0, LineNo = 0, FailLine = 0, Records = 0;
  bool HeaderSeen = false;
  bool HasFiles = false;
  bool CapacityTaken = false;
};

// The fields of a record the parse threads only marked, read once more from its bytes.
std::vector<std::string_view>& TCsvImport::ReadAgain(const TBlock& b, const TRowItem& row) {
  Again.reset();
  if (row.Start >= b.From && row.End <= b.From + b.Held) {
    Again = std::make_unique<csv::TRecordReader>(b.HeldBytes().substr(row.Start - b.From), Sep);
  } else {
    AgainStream = std::make_unique<TSourceStream>(Source, row.Start);
    Again = std::make_unique<csv::TRecordReader>(AgainStream->In(), Sep);
  }
  bool tooLong = false;
  if (!Again->Next(AgainFields, tooLong)) AgainFields.clear();
  return AgainFields;
}

PMFT_RECORD TCsvImport::MakeFolder(PMFT_RECORD parent, std::u16string_view name, bool windows, uint64_t hash) {
  PMFT_RECORD f = R.NewRecord();
  f->FileRecFlags = 2;
  f->RecNo = Counter++;
  SetName(*f, name);
  f->ParentMFTRec = parent;
  R.AddFileRec(f);
  R.AddDirRec(f);
  (windows ? Windows : Linux).Insert(f, hash);
  return f;
}

TCsvImport::TRow TCsvImport::TakeRow(const TBlock& b, const TRowItem& row) {
  if (row.EmptyPath) return TRow::Skipped;
  if (row.BadPath) return Fail("a path may not hold \".\" or \"..\"");
  const bool windows = row.Windows, folder = row.Folder;
  TChildSet& set = windows ? Windows : Linux;
  const TPart* parts = b.Parts.data() + row.FolderPartsAt;
  auto text = [&](const TPart& p) { return std::u16string_view(b.Text).substr(p.At, p.Len); };

  // The parent, made with its missing ancestors (outermost first, so they are numbered
  // top-down).
  PMFT_RECORD parent = nullptr;
  if (row.PartsCount > 1) {
    const std::u16string_view folderText = std::u16string_view(b.Text).substr(row.FolderAt, row.FolderLen);
    if (LastRecord && folderText == LastFolder) {
      parent = LastRecord;
    } else {
      for (size_t i = 0; i + 1 < row.PartsCount; ++i) {
        PMFT_RECORD next = set.Find(parent, text(parts[i]), parts[i].Hash);
        if (next && !next->IsFolder()) {
          Warn("a file is listed as a folder; the row is skipped");
          return TRow::Skipped;
        }
        parent = next ? next : MakeFolder(parent, text(parts[i]), windows, parts[i].Hash);
      }
      LastFolder.assign(folderText);
      LastRecord = parent;
    }
  }

  const std::u16string_view name = std::u16string_view(b.Text).substr(row.NameAt, row.NameLen);
  const uint64_t hash = row.NameHash;
  if (!row.DateOk) return Fail("invalid date");

  // A path listed again, or a folder made earlier for a row below it, is one record that
  // takes this row's values.
  PMFT_RECORD r = set.Find(parent, name, hash);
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
  r->FileSize = row.Size;
  r->AllocSize = row.Alloc;
  r->DoNotCountFlag = row.DoNotCount;
  r->ModifiedDate = row.Modified;
  r->DOSAttrib = row.Attrib;
  if (folder) {
    r->FileRecFlags = 2;
    if (row.Files || row.Dirs || r->Folder) {
      TFOLDER_TOTALS& t = R.Store().EnsureFolder(*r);
      t.SubFoldersNumFiles = row.Files;
      t.SubFoldersNumDirs = row.Dirs;
    }
    if (fresh) ++FolderRows;
  } else {
    HasFiles = true;
    if (fresh) ++FileRows;
  }
  if (fresh) {
    SetName(*r, name);
    r->RecNo = Counter++;
    R.AddFileRec(r);
    if (folder) R.AddDirRec(r);
    set.Insert(r, hash);
  }
  return TRow::Taken;
}

TPages TCsvImport::Reserve(const TBlock& b, double share, uint64_t size) {
  const size_t rows = std::min<size_t>(size_t(double(b.Rows.size()) * share * 1.25), size / 16) + 1024;
  const size_t units = std::min<size_t>(size_t(double(b.NameUnits) * share * 1.25), size) + 65536;
  TPages p;
  try {
    p.Records = R.Store().ReserveRecords(rows);
    p.Names = R.Store().ReserveNames(units);
    const auto indices = R.ReserveRecordLists(rows);
    p.FileIndex = indices[0];
    p.DirIndex = indices[1];
    p.List = {reinterpret_cast<std::byte*>(R.FFileList.data()), R.FFileList.capacity() * sizeof(PMFT_RECORD)};
  } catch (const std::bad_alloc&) {
    // A guess too large for the address space: the rows then take their memory as they come.
    return {};
  }
  return p;
}

// The header: nothing precedes it; its names say where the capacity block is.
void TCsvImport::TakeHeader(const std::vector<std::string_view>& fields) {
  Header.assign(fields.begin(), fields.end());
  if (!Header.empty() && Header[0].compare(0, 3, csv::kByteOrderMark) == 0) Header[0].erase(0, 3);
  CapacityColumn = 0;
  for (size_t k = 1; k < Header.size(); ++k)
    if (EqualsUpper(Header[k], csv::kCapacityColumns[0])) CapacityColumn = k;
  // Rows other than a root's end before the capacity block.
  RequiredFields = std::max<size_t>(csv::kBaseColumnCount, CapacityColumn ? CapacityColumn : Header.size());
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

bool TCsvImport::TakeItem(const TBlock& b, const TRowItem& row, int64_t line) {
  LineNo = line;
  if (!HeaderSeen) {
    HeaderSeen = true;
    if (!row.TooLong) TakeHeader(ReadAgain(b, row));
    return true;
  }
  if (row.TooLong) {
    Warn("the row is too long; it is skipped");
  } else if (row.Empty) {
    // an empty line
  } else if (!CapacityTaken && row.CapacityName) {
    TakeHeader(ReadAgain(b, row));  // a header again, as files joined end to end hold
  } else if (!row.FirstQuoted) {
    Warn("the path is not in double quotes; the row is skipped");
  } else if (row.FieldCount < RequiredFields) {
    Warn("the row is cut short; it is skipped");
  } else {
    const TRow taken = TakeRow(b, row);
    if (taken == TRow::Failed) return false;
    if (taken == TRow::Taken && !CapacityTaken) {
      ParseDriveCapacity(ReadAgain(b, row));
      CapacityTaken = true;
    }
  }
  return true;
}

// The whole of a stream; one that fails mid-way ends where it failed.
void ReadAll(std::istream& in, uint64_t size, platform::TZeroedBlock& block, size_t& have) {
  have = 0;
  size_t room = size_t(std::max<uint64_t>(size, 1) + 1);  // one more: the end is seen at once
  block = LargeBlock(room);
  for (;;) {
    if (have == room) {
      platform::TZeroedBlock bigger = LargeBlock(room * 2);
      std::memcpy(bigger.Data(), block.Data(), have);
      block = std::move(bigger);
      room *= 2;
    }
    in.read(static_cast<char*>(block.Data()) + have, std::streamsize(room - have));
    have += size_t(in.gcount());
    if (!in) return;
  }
}

bool TCsvImport::Run(uint64_t size, int threads, bool& hasFiles, int64_t& line) {
  // Blocks of lines: a few per thread, so the threads stay busy while the rows are taken,
  // and the blocks not yet taken stay few. Each copies its bytes and a little more, enough
  // for the last record of nearly every block.
  constexpr uint64_t kMinBlock = 64 << 10, kMaxBlock = 1 << 20, kTail = 16 << 10;
  const bool oneBlock = threads == 1;  // the whole input in one piece: the plain read
  if (threads <= 0)
    threads = int(std::clamp<uint64_t>(size / (4 * kMinBlock), 1,
                                       std::clamp(std::thread::hardware_concurrency(), 1u, 16u)));
  const uint64_t blockBytes = oneBlock ? std::max<uint64_t>(size, 1)
                                       : std::clamp<uint64_t>(size / (uint64_t(threads) * 32), kMinBlock, kMaxBlock);
  // One block at least: a file may hold more than its size says.
  std::vector<TBlock> blocks(std::max<size_t>(1, size_t((size + blockBytes - 1) / blockBytes)));
  for (size_t k = 0; k < blocks.size(); ++k) {
    blocks[k].From = k == 0 ? 0 : k * blockBytes - 1;
    // The last block takes whatever the source holds beyond the size it gave.
    blocks[k].Limit = k + 1 == blocks.size() ? UINT64_MAX : (k + 1) * blockBytes;
  }
  auto load = [&](TBlockParser& parser, TBlock& b) {
    parser.LoadAndParse(b, std::min(b.Limit, size) + kTail - b.From);
  };

  // Threads parse blocks ahead of the one being taken, at most `ahead` of them.
  const size_t ahead = size_t(threads) + size_t(threads) / 2;
  std::mutex m;
  std::condition_variable ready;  // a block is parsed (the taking thread waits)
  std::condition_variable room;   // a block is taken (the parse threads wait)
  size_t taken = 0;
  bool stop = false;
  size_t nextBlock = 0;  // the first block no thread has begun
  // The memory of blocks already taken, for the next ones: large buffers freed and taken
  // afresh would cost page faults and address-space changes on every block.
  std::vector<TBlockStore> spare;
  auto claim = [&](size_t k) {  // with m held
    nextBlock = k + 1;
    if (!spare.empty()) {
      static_cast<TBlockStore&>(blocks[k]) = std::move(spare.back());
      spare.pop_back();
    }
  };
  // Memory the taking thread is about to write, brought in by the parse threads.
  TPages pages;  // what is reserved, and how far it has been brought in
  std::vector<std::span<std::byte>> tables;  // still to bring in, in pieces
  size_t recordsTaken = 0, namesTaken = 0;
  auto takePages = [&] {  // with m held
    constexpr size_t kPiece = size_t(4) << 20;
    constexpr size_t kRecordsAhead = 32768, kIndexAhead = 10000, kNamesAhead = 512 << 10;
    TPages p = pages;
    p.Table = {};
    if (!tables.empty()) {
      p.Table = tables.back().first(std::min(kPiece, tables.back().size()));
      tables.back() = tables.back().subspan(p.Table.size());
      if (tables.back().empty()) tables.pop_back();
    }
    p.From = pages.To;
    if (!pages.List.empty()) p.To = pages.To = std::max(pages.To, recordsTaken + kRecordsAhead + kIndexAhead);
    p.NamesFrom = pages.NamesTo;
    if (!pages.Names.empty()) p.NamesTo = pages.NamesTo = std::max(pages.NamesTo, namesTaken + kNamesAhead);
    return p;
  };
  auto work = [&] {
    TBlockParser parser(Source, Sep, R.Fgmttimeoffset, R);
    for (;;) {
      size_t k;
      TPages fill;
      {
        std::unique_lock lock(m);
        room.wait(lock, [&] { return stop || nextBlock >= blocks.size() || nextBlock < taken + ahead; });
        if (stop || nextBlock >= blocks.size()) return;
        k = nextBlock;
        claim(k);
        fill = takePages();
      }
      fill.Populate();
      try {
        load(parser, blocks[k]);
      } catch (...) {
        blocks[k].Error = std::current_exception();
      }
      {
        std::lock_guard lock(m);
        blocks[k].Ready = true;
      }
      ready.notify_one();
    }
  };
  std::vector<std::thread> workers;
  struct TJoin {
    std::vector<std::thread>& Workers;
    std::mutex& M;
    std::condition_variable& Room;
    bool& Stop;
    ~TJoin() {
      {
        std::lock_guard lock(M);
        Stop = true;
      }
      Room.notify_all();
      for (std::thread& t : Workers) t.join();
    }
  } join{workers, m, room, stop};
  // Fewer threads than asked only slow the import: this thread parses what none has begun.
  try {
    if (threads > 1)
      for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
  }

  TBlockParser own(Source, Sep, R.Fgmttimeoffset, R);
  uint64_t consumed = 0, end = 0;
  int64_t baseLine = 1;  // the line the current parse began on
  bool going = true;
  for (size_t k = 0; k < blocks.size() && going; ++k) {
    TBlock& b = blocks[k];
    // A block no thread has begun yet is parsed here rather than waited for.
    bool mine = true;
    {
      std::unique_lock lock(m);
      if (nextBlock <= k) {
        claim(k);
      } else {
        mine = false;
        ready.wait(lock, [&] { return b.Ready; });
      }
    }
    if (mine) load(own, b);
    if (b.Error) std::rethrow_exception(b.Error);
    if (R.Cancelled()) break;
    // A quoted field ran over the block's first line start: the block is parsed again from
    // where the records truly continue, unless no record begins in it.
    if (b.Begin != end) {
      if (end < b.Limit) {
        own.ParseFrom(b, end);
      } else {
        b.Rows.clear();
        b.End = end;
        b.EndLine = 1;
        b.Overran = false;
      }
    }
    for (bool first = true;; first = false) {
      // Room in the sets for the rows to come, judged by the first block, so that they
      // seldom grow.
      const double share = k == 0 && first ? double(size) / double(std::max<uint64_t>(1, b.End - b.Begin)) : 1.0;
      const auto expect = [&](size_t rows) { return std::min<size_t>(size_t(double(rows) * share), size / 16); };
      Windows.Reserve(Windows.Count() + expect(b.WindowsRows));
      Linux.Reserve(Linux.Count() + expect(b.LinuxRows));
      if (k == 0 && first && threads > 1) {
        // The parse threads bring these pages in ahead of the rows.
        const TPages reserved = Reserve(b, share, size);
        std::lock_guard lock(m);
        pages = reserved;
        for (const TChildSet* set : {&Windows, &Linux})
          if (!set->Pages().empty()) tables.push_back(set->Pages());
      }
      constexpr size_t kPrefetchRows = 16;
      for (size_t i = 0; i < b.Rows.size(); ++i) {
        const TRowItem& row = b.Rows[i];
        // The set's slot for a row a little further on: the look-up is the one memory access
        // that misses.
        if (i + kPrefetchRows < b.Rows.size()) Prefetch(b.Rows[i + kPrefetchRows]);
        if (R.Cancelled()) {
          going = false;
          break;
        }
        const bool header = !HeaderSeen;
        going = TakeItem(b, row, baseLine + row.Line - 1);
        consumed = row.End;
        if (!going) break;
        if (!header && ++Records % kProgressLines == kProgressLines - 1) Report(consumed, size);
      }
      if (!going || !b.Overran) break;
      // A record runs past the bytes held: the rest of the block is read on from the source.
      baseLine += b.EndLine - 1;
      own.ParseFrom(b, b.End, false);
    }
    end = b.End;
    baseLine += b.EndLine - 1;
    if (going && k + 1 == blocks.size()) consumed = std::max(end, size);
    {
      std::lock_guard lock(m);
      spare.push_back(std::move(static_cast<TBlockStore&>(b)));
      ++taken;
      recordsTaken = R.FFileList.size();
      namesTaken = NameUnits;
      // A list that outgrew its guess moved; what it left is not brought in any more.
      if (!pages.List.empty() && pages.List.data() != reinterpret_cast<std::byte*>(R.FFileList.data())) pages = {};
    }
    room.notify_one();
  }
  Report(consumed, size);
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

namespace {

bool Import(TNTFS_FILES& r, const TSource& source, bool tsv, uint64_t size, bool& hasFiles, int64_t& line,
            int threads) {
  hasFiles = false;
  line = 0;
  r.CSVDinfo = {};
  r.ImportFailure.clear();
  r.ImportWarnings.clear();
  TCsvImport import(r, source, tsv ? '\t' : ',');
  return import.Run(size, threads, hasFiles, line);
}

}  // namespace

bool TNTFS_FILES::ImportCSVStream(std::istream& in, bool tsv, uint64_t size, bool& HasFilesFlag,
                                  int64_t& line, int threads) {
  platform::TZeroedBlock bytes;
  size_t have = 0;
  ReadAll(in, size, bytes, have);
  const TMemorySource source(std::string_view(static_cast<const char*>(bytes.Data()), have));
  return Import(*this, source, tsv, have, HasFilesFlag, line, threads);
}

bool TNTFS_FILES::ImportCSVFile(const std::u16string& path, bool& HasFilesFlag, int64_t& line) {
  const std::string bytes = platform::Utf16ToUtf8(path);
  // The type is checked before reading: a named pipe would block the scan thread for good.
  const platform::TOpenSourceResult opened = platform::OpenSourceFile(bytes, false);
  if (opened.Fd < 0) throw EEngineError("Cannot open the CSV file: " + opened.Error);
  struct TClose {
    int Fd;
    ~TClose() { close(Fd); }
  } closing{opened.Fd};
  struct stat st {};
  const uint64_t size = fstat(opened.Fd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
  std::u16string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::u16string();
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  // Read in blocks straight from the file, never held whole.
  const TFileSource source(opened.Fd);
  return Import(*this, source, ext == u".tsv", size, HasFilesFlag, line, 0);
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
