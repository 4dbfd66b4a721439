// Writes an NTFS image whose $MFT holds many in-use FILE records in a folder tree, from
// record templates, in seconds: the benchmark's input.
//
//   make-big-ntfs IMAGE [RECORDS]     (RECORDS default 1000000)
//
// mkntfs formats a sparse file; then the $MFT is moved to a free region large enough for
// RECORDS records (boot sector, both copies, and $MFTMirr follow), its bitmap grows with it,
// and records 27 onwards become folders and files: names, times, resident data or cluster
// runs (allocated in $Bitmap, never written, so the image stays sparse), some with a second
// name in another folder, a few over 4 GiB. Every folder, the root included, gets a $I30
// index of its children (in the record, or one level of 4 KiB blocks), so ntfs-3g and
// fsntfsinfo list the same tree as the records hold.
//
// Deterministic: the same RECORDS give the same image (mkntfs -T fixes its own times).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Builds the new file table in memory and writes it over a freshly formatted volume. main first
// plans the tree, which fixes the record numbers and the volume size, then runs mkntfs and reads
// back its 27 records and $Bitmap. TRecordBuilder lays attributes into the in-memory table,
// clusters come from one shared TBitmap, and the value of each new name is kept as an index key
// for its parent folder. Folder records stay open until those keys are complete, when AddIndex
// fills them in. $Bitmap goes to disk after the last allocation.
extern char** environ;

namespace {

constexpr uint32_t kRecord = 1024;
constexpr uint64_t kFiletime2012 = 129698208000000000ULL;  // 2012-01-01 UTC in 100 ns units
constexpr uint64_t kTicksPerDay = 864000000000ULL;

// Because this does not return, FindFree can end in it without a return value. The image stays on
// disk as far as it was written.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "make-big-ntfs: %s\n", what.c_str());
  std::exit(1);
}

// SplitMix64: the state moves on by a fixed odd step and the output is a mix of it, so one seed
// gives one sequence. An added, removed or reordered draw changes the values that later draws
// give.
struct TRng {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, so the result is at least 0 and
  // below 1.
  double Unit() { return double(Next() >> 11) / double(1ULL << 53); }
};

// memcpy lets p have any alignment. The bytes are taken in the host's order, so this and Put need
// a little-endian host to match the NTFS layout.
template <typename T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

void PRead(int fd, void* buf, size_t n, uint64_t pos) {
  if (pread(fd, buf, n, off_t(pos)) != ssize_t(n)) Die("short read at " + std::to_string(pos));
}
void PWrite(int fd, const void* buf, size_t n, uint64_t pos) {
  const auto* p = static_cast<const uint8_t*>(buf);
  // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. A result of
  // 0 also ends the program, since it would otherwise repeat for ever.
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, off_t(pos));
    if (w <= 0) Die("write failed at " + std::to_string(pos));
    p += w;
    n -= size_t(w);
    pos += uint64_t(w);
  }
}

// Update sequence: on disk the last two bytes of each sector hold the sequence number.
void ApplyUsa(uint8_t* rec) {
  // The count includes the sequence number itself, so a 1024-byte record has 3: the number and one
  // saved pair per sector. For i = 1 the bytes at 510 are saved and replaced, for i = 2 those at
  // 1022. Run this once, after the last change to the block, because content written to those
  // places later would be lost.
  const uint16_t ofs = Get<uint16_t>(rec + 4), count = Get<uint16_t>(rec + 6);
  const uint16_t usn = Get<uint16_t>(rec + ofs);
  for (uint16_t i = 1; i < count; ++i) {
    std::memcpy(rec + ofs + 2 * i, rec + i * 512 - 2, 2);
    Put<uint16_t>(rec + i * 512 - 2, usn);
  }
}
void UndoUsa(uint8_t* rec) {
  const uint16_t ofs = Get<uint16_t>(rec + 4), count = Get<uint16_t>(rec + 6);
  for (uint16_t i = 1; i < count; ++i) std::memcpy(rec + i * 512 - 2, rec + ofs + 2 * i, 2);
}

struct TRun {
  uint64_t Lcn, Length;
};

// Mapping pairs of runs (no sparse runs); returns the bytes written, the terminating 0 included.
size_t EncodeRuns(const std::vector<TRun>& runs, uint8_t* out) {
  size_t n = 0;
  int64_t prev = 0;
  for (const TRun& r : runs) {
    // Each run stores its start as a signed distance from the previous run's start; the first is
    // measured from cluster 0. A fragment lying before its predecessor gives a negative delta.
    const int64_t delta = int64_t(r.Lcn) - prev;
    prev = int64_t(r.Lcn);
    int lb = 1;
    while (lb < 8 && (r.Length >> (8 * lb)) != 0) ++lb;
    int ob = 1;
    while (ob < 8) {
      // The smallest byte count whose signed range holds delta. A delta of 200 needs two bytes: as
      // the single byte 0xC8 it would be read back as -56.
      const int64_t lo = -(int64_t(1) << (8 * ob - 1)), hi = (int64_t(1) << (8 * ob - 1)) - 1;
      if (delta >= lo && delta <= hi) break;
      ++ob;
    }
    out[n++] = uint8_t(lb | (ob << 4));
    for (int i = 0; i < lb; ++i) out[n++] = uint8_t(r.Length >> (8 * i));
    for (int i = 0; i < ob; ++i) out[n++] = uint8_t(uint64_t(delta) >> (8 * i));
  }
  out[n++] = 0;
  return n;
}

// First run of the first non-resident attribute of a type.
std::vector<TRun> DecodeRuns(const uint8_t* attr) {
  // Walks the whole list of mapping pairs of attr and returns every run with an absolute start
  // cluster. attr must be non-resident, since offset 32 holds the position of the pairs only in
  // that form.
  std::vector<TRun> runs;
  const uint8_t* p = attr + Get<uint16_t>(attr + 32);
  int64_t lcn = 0;
  while (*p) {
    const int lb = *p & 15, ob = *p >> 4;
    ++p;
    uint64_t len = 0;
    for (int i = 0; i < lb; ++i) len |= uint64_t(p[i]) << (8 * i);
    p += lb;
    int64_t off = 0;
    for (int i = 0; i < ob; ++i) off |= int64_t(uint64_t(p[i]) << (8 * i));
    // Extends the sign when the top bit of the last offset byte is set: 0xC8 in one byte gives 200
    // - 256 = -56. With eight bytes the value already fills the integer.
    if (ob > 0 && ob < 8 && (p[ob - 1] & 0x80)) off -= int64_t(1) << (8 * ob);
    p += ob;
    lcn += off;
    runs.push_back({uint64_t(lcn), len});
  }
  return runs;
}

// Finds the first attribute of the type, whatever its name, and returns a pointer into rec, or
// null if there is none.
const uint8_t* FindAttr(const uint8_t* rec, uint32_t type) {
  uint32_t pos = Get<uint16_t>(rec + 20);
  while (pos + 8 <= kRecord) {
    const uint32_t t = Get<uint32_t>(rec + pos), len = Get<uint32_t>(rec + pos + 4);
    // A zero length would keep pos in place and never end the loop.
    if (t == 0xFFFFFFFF || len == 0) break;
    if (t == type) return rec + pos;
    pos += len;
  }
  return nullptr;
}

class TBitmap {
public:
  std::vector<uint8_t> Bits;
  bool Test(uint64_t c) const { return Bits[c >> 3] & (1u << (c & 7)); }
  void Set(uint64_t c, uint64_t n, bool on) {
    for (uint64_t i = c; i < c + n; ++i) {
      if (on) {
        Bits[i >> 3] |= uint8_t(1u << (i & 7));
      } else {
        Bits[i >> 3] &= uint8_t(~(1u << (i & 7)));
      }
    }
  }
  // First cluster at or after from starting n free clusters.
  uint64_t FindFree(uint64_t from, uint64_t n, uint64_t total) const {
    // start is the candidate and run the free clusters counted from it. A cluster in use resets
    // both: with 10 and 11 free, 12 in use and 13 to 15 free, a search for 3 from 10 returns 13.
    uint64_t start = from, run = 0;
    for (uint64_t c = from; c < total; ++c) {
      if (Test(c)) {
        run = 0;
        start = c + 1;
      } else if (++run == n) {
        return start;
      }
    }
    Die("no free extent of " + std::to_string(n) + " clusters");
  }
};

// Writes one FILE record from parts; returns the next attribute instance.
class TRecordBuilder {
public:
  // Holds a pointer into the caller's buffer plus the write position, so a copy carries on in the
  // same record. Call Header first, then add attributes in ascending type order, then Finish once.
  explicit TRecordBuilder(uint8_t* rec) : R(rec) {}
  void Header(uint32_t recNo, uint16_t seq, uint16_t flags, uint16_t links) {
    std::memset(R, 0, kRecord);
    std::memcpy(R, "FILE", 4);
    // The update sequence array starts at 48 and takes 3 * 2 bytes, up to 54. The first attribute
    // follows at 56, the next multiple of 8.
    Put<uint16_t>(R + 4, 48);
    Put<uint16_t>(R + 6, 3);
    Put<uint16_t>(R + 16, seq);
    Put<uint16_t>(R + 18, links);
    Put<uint16_t>(R + 20, 56);
    Put<uint16_t>(R + 22, flags);
    Put<uint32_t>(R + 28, kRecord);
    Put<uint32_t>(R + 44, recNo);
    Put<uint16_t>(R + 48, 1);  // update sequence number
    Pos = 56;
  }
  // Reserves the attribute and returns where its value goes, for the caller to fill. The value
  // starts out as zeros because Header cleared the record, so callers set just the fields that
  // differ. With the name $I30 the value begins at 24 + 8 = 32.
  uint8_t* Resident(uint32_t type, uint32_t valueLen, const char16_t* name = nullptr, uint8_t nameLen = 0,
                    uint8_t resFlags = 0) {
    const uint32_t nameBytes = (uint32_t(nameLen) * 2 + 7) & ~7u;
    const uint32_t valueOfs = 24 + nameBytes;
    const uint32_t len = (valueOfs + valueLen + 7) & ~7u;
    uint8_t* a = R + Pos;
    Put<uint32_t>(a, type);
    Put<uint32_t>(a + 4, len);
    a[9] = nameLen;
    Put<uint16_t>(a + 10, 24);
    Put<uint16_t>(a + 14, Instance++);
    Put<uint32_t>(a + 16, valueLen);
    Put<uint16_t>(a + 20, uint16_t(valueOfs));
    a[22] = resFlags;
    if (nameLen) std::memcpy(a + 24, name, nameLen * 2u);
    Pos += len;
    return a + valueOfs;
  }
  void NonResident(uint32_t type, const std::vector<TRun>& runs, uint64_t dataSize, uint64_t clusterSize,
                   const char16_t* name = nullptr, uint8_t nameLen = 0) {
    uint8_t* a = R + Pos;
    uint64_t clusters = 0;
    for (const TRun& r : runs) clusters += r.Length;
    const uint32_t pairsOfs = 64 + ((uint32_t(nameLen) * 2 + 7) & ~7u);
    Put<uint32_t>(a, type);
    a[8] = 1;
    a[9] = nameLen;
    Put<uint16_t>(a + 10, 64);
    Put<uint16_t>(a + 14, Instance++);
    Put<uint64_t>(a + 16, 0);
    // The last cluster number within the attribute, counted from 0: 3 clusters give 2, and an
    // allocated size of 12288 bytes. The test keeps an empty run list from wrapping below zero.
    Put<uint64_t>(a + 24, clusters ? clusters - 1 : 0);
    Put<uint16_t>(a + 32, uint16_t(pairsOfs));
    Put<uint64_t>(a + 40, clusters * clusterSize);
    Put<uint64_t>(a + 48, dataSize);
    Put<uint64_t>(a + 56, dataSize);
    if (nameLen) std::memcpy(a + 64, name, nameLen * 2u);
    const size_t pairs = EncodeRuns(runs, a + pairsOfs);
    // The length is known only once the runs are encoded, which is why it is stored last. Rounding
    // up to 8 keeps the next attribute aligned.
    const uint32_t len = uint32_t((pairsOfs + pairs + 7) & ~size_t(7));
    Put<uint32_t>(a + 4, len);
    Pos += len;
  }
  void Raw(const uint8_t* attr) {
    const uint32_t len = Get<uint32_t>(attr + 4);
    std::memcpy(R + Pos, attr, len);
    // The copied attribute gets a new instance number, since its old one could equal a number this
    // builder has already given out in the record.
    Put<uint16_t>(R + Pos + 14, Instance++);
    Pos += len;
  }
  // Bytes an attribute may still take, the end marker kept.
  uint32_t Room() const { return kRecord - 8 - Pos; }
  void Finish() {
    Put<uint32_t>(R + Pos, 0xFFFFFFFF);
    // The end marker is 4 bytes but the used size stays a multiple of 8, so 8 are counted, the
    // same 8 that Room holds back. Attributes ending at 1016 just fit.
    Pos += 8;
    if (Pos > kRecord) Die("record overflow");
    Put<uint32_t>(R + 24, Pos);
    Put<uint16_t>(R + 40, Instance);
    // Last, because it replaces the final two bytes of each sector, which may belong to an
    // attribute.
    ApplyUsa(R);
  }

private:
  uint8_t* R;
  uint32_t Pos = 56;
  uint16_t Instance = 0;
};

void StandardInformation(TRecordBuilder& b, uint64_t cr, uint64_t mod, uint64_t acc, uint32_t attrs) {
  uint8_t* v = b.Resident(0x10, 72);
  Put<uint64_t>(v + 0, cr);
  Put<uint64_t>(v + 8, mod);
  Put<uint64_t>(v + 16, mod);
  Put<uint64_t>(v + 24, acc);
  Put<uint32_t>(v + 32, attrs);
  Put<uint32_t>(v + 52, 0x100);  // security id of mkntfs's default descriptor
}

// Returns the value, which the parent folder's index repeats as its key.
std::string FileName(TRecordBuilder& b, uint64_t parentRef, const std::u16string& name, uint64_t cr,
                     uint64_t mod, uint64_t alloc, uint64_t size, uint32_t attrs) {
  const uint32_t len = uint32_t(66 + 2 * name.size());
  // The final 1 marks the value as indexed, as a $FILE_NAME that a folder lists must be.
  uint8_t* v = b.Resident(0x30, len, nullptr, 0, 1);
  Put<uint64_t>(v + 0, parentRef);
  Put<uint64_t>(v + 8, cr);
  Put<uint64_t>(v + 16, mod);
  Put<uint64_t>(v + 24, mod);
  Put<uint64_t>(v + 32, mod);
  Put<uint64_t>(v + 40, alloc);
  Put<uint64_t>(v + 48, size);
  Put<uint32_t>(v + 56, attrs);
  // The length is one byte and counts UTF-16 units, so a name may have at most 255 of them.
  v[64] = uint8_t(name.size());
  v[65] = 1;  // Win32 name space
  std::memcpy(v + 66, name.data(), name.size() * 2);
  return std::string(reinterpret_cast<const char*>(v), len);
}

// One entry of a folder's $I30 index: the child's $FILE_NAME value under its reference.
struct TIndexKey {
  std::u16string Upper;  // the name as the collation compares it
  uint64_t Ref;
  std::string Value;
};

std::u16string UpperName(const std::string& fnValue) {
  std::u16string u(uint8_t(fnValue[64]), u'\0');
  std::memcpy(u.data(), fnValue.data() + 66, u.size() * 2);
  // Covers a to z and the Latin-1 letters, where upper case lies 32 lower: 0xE9 becomes 0xC9. 0xF7
  // is the division sign and has no case. Names with letters outside these ranges would need a
  // larger table to sort as NTFS does.
  for (char16_t& c : u)
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = char16_t(c - 32);
  return u;
}

size_t EntrySize(const TIndexKey& k, bool subnode) {
  // A 16-byte header and the value, rounded up to 8, then 8 bytes for a child block number if
  // there is one. A 12-character name has a value of 90 bytes: 106 rounds up to 112, or 120 with a
  // child.
  return ((16 + k.Value.size() + 7) & ~size_t(7)) + (subnode ? 8 : 0);
}

// Writes an index entry (or the end entry when k is null) at p; returns its size.
size_t PutEntry(uint8_t* p, const TIndexKey* k, int64_t subnode) {
  // A negative subnode means that the entry has no child block. The end entry has no key, only the
  // header and perhaps the child number.
  const size_t len = k ? EntrySize(*k, subnode >= 0) : (subnode >= 0 ? 24 : 16);
  std::memset(p, 0, len);
  if (k) {
    Put<uint64_t>(p, k->Ref);
    Put<uint16_t>(p + 10, uint16_t(k->Value.size()));
    std::memcpy(p + 16, k->Value.data(), k->Value.size());
  }
  Put<uint16_t>(p + 8, uint16_t(len));
  // Flag 1 says that a child block number follows, flag 2 marks the last entry of a node. The
  // child number sits in the entry's last 8 bytes, where readers look for it from the entry
  // length.
  Put<uint16_t>(p + 12, uint16_t((k ? 0 : 2) | (subnode >= 0 ? 1 : 0)));
  if (subnode >= 0) Put<uint64_t>(p + len - 8, uint64_t(subnode));
  return len;
}

// A folder's $I30 index: in the record when it fits, else leaf blocks of 4 KiB (one level)
// under separator entries in the record. allocate gives clusters; blocks collects what to
// write where.
template <typename Allocate>
void AddIndex(TRecordBuilder& r, std::vector<TIndexKey>& keys, Allocate allocate,
              std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& blocks) {
  static const char16_t kI30[] = u"$I30";
  // Index lookups depend on this order, and the leaf ranges and separators below are positions in
  // the sorted list.
  std::sort(keys.begin(), keys.end(),
            [](const TIndexKey& a, const TIndexKey& b) { return a.Upper < b.Upper; });
  // Starts with the 16 bytes of the end entry, which even an empty folder needs.
  size_t small = 16;
  for (const TIndexKey& k : keys) small += EntrySize(k, false);
  auto root = [&](size_t entriesLen, bool large) {
    uint8_t* v = r.Resident(0x90, uint32_t(32 + entriesLen), kI30, 4);
    Put<uint32_t>(v + 0, 0x30);
    Put<uint32_t>(v + 4, 1);  // collation: file names
    Put<uint32_t>(v + 8, 4096);
    v[12] = 1;
    // Offsets and lengths in the node header count from that header, at 16 in the value, so the
    // entries begin 16 bytes after it, at v + 32.
    Put<uint32_t>(v + 16, 16);
    Put<uint32_t>(v + 20, uint32_t(16 + entriesLen));
    Put<uint32_t>(v + 24, uint32_t(16 + entriesLen));
    v[28] = large ? 1 : 0;
    return v + 32;
  };
  if (small + 40 <= r.Room()) {
    uint8_t* p = root(small, false);
    for (const TIndexKey& k : keys) p += PutEntry(p, &k, -1);
    PutEntry(p, nullptr, -1);
    return;
  }
  // Leaves: entries start at 64 of a block (header 24, node header 16, update sequence 18).
  constexpr size_t kBlock = 4096, kFirst = 64, kRoom = kBlock - kFirst - 16;
  std::vector<std::pair<size_t, size_t>> leaves;  // [first, last) of keys
  std::vector<size_t> separators;
  // Fills one leaf at a time. The key that no longer fits moves up into the root as a separator
  // and is not repeated in a leaf, so the next leaf starts one key later. kRoom is 4096 - 64 - 16
  // = 4016: with 112-byte entries a leaf takes 35 (3920 bytes), since 36 would need 4032. There is
  // always one leaf more than there are separators.
  for (size_t i = 0;;) {
    size_t used = 0, j = i;
    while (j < keys.size() && used + EntrySize(keys[j], false) <= kRoom) used += EntrySize(keys[j++], false);
    leaves.push_back({i, j});
    if (j >= keys.size()) break;
    separators.push_back(j);
    i = j + 1;
  }
  const auto runs = allocate(leaves.size());
  size_t rootLen = 24;
  for (size_t s : separators) rootLen += EntrySize(keys[s], true);
  // The 200 bytes cover the headers around the root entries (64), the allocation attribute before
  // its runs (72) and the bitmap attribute (40), leaving 24 for the mapping pairs.
  if (rootLen + 200 > r.Room()) Die("folder index too large for one level");
  uint8_t* p = root(rootLen, true);
  // Separator b points to leaf b, whose keys sort before it. The end entry points to the last
  // leaf, with the keys after the last separator.
  for (size_t b = 0; b < separators.size(); ++b) p += PutEntry(p, &keys[separators[b]], int64_t(b));
  PutEntry(p, nullptr, int64_t(leaves.size() - 1));
  r.NonResident(0xA0, runs, leaves.size() * kBlock, kBlock, kI30, 4);
  // 8 bytes have bits for 64 blocks. A separator takes at least 96 bytes of the 1 KiB record, so
  // the root runs out of space long before that.
  uint8_t* bm = r.Resident(0xB0, 8, kI30, 4);
  for (size_t b = 0; b < leaves.size(); ++b) bm[b >> 3] |= uint8_t(1u << (b & 7));

  // vcn is both the block's number in the index and the position of its leaf, which works because
  // a block is exactly one cluster and the runs hold as many clusters as there are leaves.
  size_t vcn = 0;
  for (const TRun& run : runs)
    for (uint64_t c = 0; c < run.Length; ++c, ++vcn) {
      std::vector<uint8_t> blk(kBlock, 0);
      std::memcpy(blk.data(), "INDX", 4);
      Put<uint16_t>(&blk[4], 40);
      // One sequence number and 8 saved pairs, for the eight sectors of a 4 KiB block. They end at
      // 58, and the entries start at 64.
      Put<uint16_t>(&blk[6], 9);
      Put<uint64_t>(&blk[16], vcn);
      Put<uint16_t>(&blk[40], 1);
      uint8_t* q = &blk[kFirst];
      for (size_t k = leaves[vcn].first; k < leaves[vcn].second; ++k) q += PutEntry(q, &keys[k], -1);
      q += PutEntry(q, nullptr, -1);
      // Counted from the node header at 24: the entries at 64 are 40 bytes on, and the space
      // available is 4096 - 24 = 4072.
      Put<uint32_t>(&blk[24], 40);
      Put<uint32_t>(&blk[28], uint32_t(q - &blk[24]));
      Put<uint32_t>(&blk[32], uint32_t(kBlock - 24));
      ApplyUsa(blk.data());
      blocks.push_back({(run.Lcn + c) * 4096, std::move(blk)});
    }
}

std::u16string Ascii(const std::string& s) {
  std::u16string u;
  for (unsigned char c : s) u.push_back(c);
  return u;
}

// Runs a program with its output discarded and waits for it. Returns its exit code, or -1 if it
// could not be started or was ended by a signal.
int Run(std::vector<std::string> argv) {
  std::vector<char*> a;
  // These pointers lead into argv's own strings, which stay alive until the child has been started
  // because argv is a parameter held by value.
  for (std::string& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, a[0], &quiet, nullptr, a.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entry at index i describes record 27 + i. Clusters stays 0 for folders and for files whose
// data lives in the record.
struct TPlanned {
  uint32_t Parent;  // record number
  bool Folder;
  uint32_t NameIndex;
  uint64_t Size;
  uint64_t Clusters;
  uint32_t Extra = 0;  // record number of a second parent folder, 0 = none
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make-big-ntfs IMAGE [RECORDS]\n");
    return 2;
  }
  const std::string image = argv[1];
  const uint64_t total = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  constexpr uint32_t kFirstNew = 27;  // mkntfs writes records 0 to 26
  constexpr uint64_t C = 4096;
  // Text that is not a number parses as 0 and ends here too.
  if (total < kFirstNew + 10 || total > 100000000) Die("RECORDS must be between 37 and 100000000");

  // The plan: a tree of folders (branching b on three levels), files spread over the leaves.
  TRng rng{12345};
  const uint64_t fresh = total - kFirstNew;
  // Aims at about 100 records per leaf folder. For 1000000 records the cube root of 9999.73 is
  // 21.5, so b is 22, which gives 22 + 484 + 10648 = 11154 folders.
  const uint64_t b = std::max<uint64_t>(1, uint64_t(std::llround(std::cbrt(double(fresh) / 100.0))));
  std::vector<TPlanned> plan;
  plan.reserve(fresh);
  std::vector<uint32_t> leaves;
  const uint64_t folders = b + b * b + b * b * b;
  if (folders >= fresh) Die("too few records for the tree");
  const uint64_t files = fresh - folders;
  // The remainder goes to the first leaves, one file each. With 988819 files in 10648 leaves, 9203
  // leaves get 93 files and the others 92.
  const uint64_t perLeaf = files / (b * b * b), extraFiles = files % (b * b * b);
  uint64_t fileNo = 0, hugeLeft = total >= 100000 ? 3 : 1;
  auto addFile = [&](uint32_t parent) {
    TPlanned p{parent, false, uint32_t(fileNo++), 0, 0};
    const uint64_t r = rng.Next() % 1000;
    // fileNo already counts this file. The test spreads the huge files through the tree: with
    // 988819 files they are the files counted 123602, 370807 and 618012, after which hugeLeft is
    // 0.
    if (hugeLeft > 0 && fileNo % (files / 4 + 1) == files / 8) {
      p.Size = 6ULL << 30;  // over 4 GiB of clusters
      --hugeLeft;
    } else if (r < 450) {
      p.Size = rng.Next() % 400;
    } else if (r < 990) {
      // An exponential of a uniform draw spreads sizes evenly over the powers of two, here from 1
      // KiB up to 512 KiB; the branch below does the same from 1 MiB up to 32 MiB.
      p.Size = uint64_t(1024.0 * std::pow(512.0, rng.Unit()));
    } else {
      p.Size = uint64_t(1048576.0 * std::pow(32.0, rng.Unit()));
    }
    // Smaller files stay resident: at most 399 bytes, which fit in a 1 KiB record beside two
    // names. Larger ones are rounded up to whole clusters, so 5000 bytes take 2.
    if (p.Size >= 400) p.Clusters = (p.Size + C - 1) / C;
    plan.push_back(p);
  };
  // next must go up by one for every entry added to plan, as later steps work out a record number
  // from the entry's index alone.
  uint32_t next = kFirstNew;
  for (uint64_t i = 0; i < b; ++i) {
    const uint32_t top = next++;
    plan.push_back({5, true, uint32_t(i), 0, 0});
    for (uint64_t j = 0; j < b; ++j) {
      const uint32_t mid = next++;
      plan.push_back({top, true, uint32_t(b + j), 0, 0});
      for (uint64_t k = 0; k < b; ++k) {
        const uint32_t leaf = next++;
        plan.push_back({mid, true, uint32_t(2 * b + k), 0, 0});
        leaves.push_back(leaf);
        const uint64_t n = perLeaf + (leaves.size() <= extraFiles ? 1 : 0);
        for (uint64_t f = 0; f < n; ++f) {
          addFile(leaf);
          ++next;
        }
      }
    }
  }
  // Every 200th file also has a name in the next leaf folder.
  for (size_t i = 0; i < plan.size(); ++i)
    if (!plan[i].Folder && plan[i].NameIndex % 200 == 7) {
      // leaves is in ascending order because record numbers were given out in that order, so this
      // finds the leaf after the file's own. The last leaf wraps round to the first. With a single
      // leaf both names share one folder, where the added " (link)" keeps them apart.
      const auto it = std::upper_bound(leaves.begin(), leaves.end(), plan[i].Parent);
      plan[i].Extra = it == leaves.end() ? leaves.front() : *it;
    }
  uint64_t dataClusters = 0;
  for (const TPlanned& p : plan) dataClusters += p.Clusters;

  const uint64_t mftClusters = (total * kRecord + C - 1) / C;
  // One bit per record, rounded up to 8 bytes: 1000000 records need 125000 bytes, or 31 clusters.
  const uint64_t bitmapBytes = ((total + 63) / 64) * 8;
  const uint64_t bitmapClusters = (bitmapBytes + C - 1) / C;
  // A tenth more plus 2 GiB leaves space for what the sum does not count, such as index blocks,
  // the gaps in fragmented files and mkntfs's own data.
  const uint64_t volumeClusters = (dataClusters + mftClusters + bitmapClusters) * 11 / 10 + 524288;
  const uint64_t volumeBytes = volumeClusters * C;

  // Format.
  if (unlink(image.c_str()) != 0 && errno != ENOENT) Die("cannot remove " + image);
  {
    const int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, off_t(volumeBytes)) != 0) Die("cannot create " + image);
    close(fd);
  }
  // The second call is for a PATH without /usr/sbin. -F accepts a plain file as the target, and -f
  // skips zeroing the volume, which would fill the sparse file.
  if (Run({"mkntfs", "-F", "-q", "-f", "-T", "-c", "4096", "-L", "big", image}) != 0 &&
      Run({"/usr/sbin/mkntfs", "-F", "-q", "-f", "-T", "-c", "4096", "-L", "big", image}) != 0)
    Die("mkntfs failed");

  const int fd = open(image.c_str(), O_RDWR);
  if (fd < 0) Die("cannot open " + image);
  uint8_t boot[512];
  PRead(fd, boot, sizeof boot, 0);
  if (std::memcmp(boot + 3, "NTFS    ", 8) != 0) Die("not NTFS after mkntfs");
  if (Get<uint16_t>(boot + 11) * uint64_t(boot[13]) != C) Die("unexpected cluster size");
  const uint64_t bootSectors = Get<uint64_t>(boot + 0x28);
  const uint64_t totalClusters = bootSectors * 512 / C;
  const uint64_t oldMftLcn = Get<uint64_t>(boot + 0x30);

  // The records mkntfs wrote, fixed up for reading.
  std::vector<uint8_t> old(kFirstNew * kRecord);
  PRead(fd, old.data(), old.size(), oldMftLcn * C);
  for (uint32_t i = 0; i < kFirstNew; ++i) {
    // Puts back the real sector ends, so that attributes can be read and copied from old. They
    // must go through ApplyUsa again before they are written.
    if (std::memcmp(&old[i * kRecord], "FILE", 4) == 0) UndoUsa(&old[i * kRecord]);
  }
  uint8_t* rec0 = &old[0];
  const uint8_t* si0 = FindAttr(rec0, 0x10);
  const uint8_t* fn0 = FindAttr(rec0, 0x30);
  const uint8_t* data0 = FindAttr(rec0, 0x80);
  const uint8_t* bmp0 = FindAttr(rec0, 0xB0);
  if (!si0 || !fn0 || !data0 || !bmp0 || !data0[8]) Die("unexpected $MFT record");
  const auto oldMftRuns = DecodeRuns(data0);
  const std::vector<TRun> oldBmpRuns = bmp0[8] ? DecodeRuns(bmp0) : std::vector<TRun>{};
  // Also makes sure that record 27 is the first one past mkntfs's table, as kFirstNew assumes.
  if (Get<uint64_t>(data0 + 48) != kFirstNew * kRecord) Die("mkntfs wrote an unexpected number of records");
  const uint8_t* bitmapData = FindAttr(&old[6 * kRecord], 0x80);
  const uint8_t* mirrData = FindAttr(&old[1 * kRecord], 0x80);
  if (!bitmapData || !bitmapData[8] || !mirrData || !mirrData[8]) Die("unexpected $Bitmap or $MFTMirr");
  const auto bitmapRuns = DecodeRuns(bitmapData);
  const uint64_t mirrLcn = DecodeRuns(mirrData).at(0).Lcn;
  const uint16_t rootSeq = Get<uint16_t>(&old[5 * kRecord] + 16);

  TBitmap bits;
  bits.Bits.resize(Get<uint64_t>(bitmapData + 48));
  {
    uint64_t done = 0;
    for (const TRun& r : bitmapRuns) {
      // The last run may reach beyond the end of the bitmap data, so the read stops at the bytes
      // still wanted.
      const uint64_t n = std::min<uint64_t>(r.Length * C, bits.Bits.size() - done);
      PRead(fd, bits.Bits.data() + done, n, r.Lcn * C);
      done += n;
    }
  }
  // The old table has been read into old, so its clusters can be given back, together with those
  // of its bitmap.
  for (const TRun& r : oldMftRuns) bits.Set(r.Lcn, r.Length, false);
  for (const TRun& r : oldBmpRuns) bits.Set(r.Lcn, r.Length, false);
  // One extent holds the table and its bitmap right behind it, so each is a single run. The search
  // starts at cluster 65536, which is 256 MiB into the volume.
  const uint64_t newMftLcn = bits.FindFree(65536, mftClusters + bitmapClusters, totalClusters);
  bits.Set(newMftLcn, mftClusters + bitmapClusters, true);
  const uint64_t newBmpLcn = newMftLcn + mftClusters;

  // Record 0: the same name and times, the new runs.
  std::vector<uint8_t> mft(total * kRecord);
  {
    TRecordBuilder r(&mft[0]);
    r.Header(0, Get<uint16_t>(rec0 + 16), 1, 1);
    r.Raw(si0);
    r.Raw(fn0);
    r.NonResident(0x80, {{newMftLcn, mftClusters}}, total * kRecord, C);
    r.NonResident(0xB0, {{newBmpLcn, bitmapClusters}}, bitmapBytes, C);
    r.Finish();
  }
  for (uint32_t i = 1; i < kFirstNew; ++i) {
    std::memcpy(&mft[i * kRecord], &old[i * kRecord], kRecord);
    if (std::memcmp(&mft[i * kRecord], "FILE", 4) == 0) ApplyUsa(&mft[i * kRecord]);
  }

  // The MFT bitmap: what mkntfs had in use, then every new record.
  std::vector<uint8_t> mftBits(bitmapClusters * C, 0);
  for (uint32_t i = 0; i < kFirstNew; ++i)
    if (Get<uint16_t>(&old[i * kRecord] + 22) & 1) mftBits[i >> 3] |= uint8_t(1u << (i & 7));
  for (uint64_t i = kFirstNew; i < total; ++i) mftBits[i >> 3] |= uint8_t(1u << (i & 7));

  // New records.
  static const char* const kTop[] = {"Documents", "Pictures", "Music",   "Projects", "Downloads", "Archive",
                                     "Games",     "Videos",   "Backups", "src",      "build",     "Shared"};
  static const char* const kStem[] = {"report", "IMG_", "notes",  "data",    "track", "photo",
                                      "main",   "lib",  "backup", "invoice", "Scan ", "draft"};
  static const char* const kExt[] = {".txt", ".jpg", ".pdf", ".docx", ".cpp",  ".h",
                                     ".mp3", ".png", ".dll", ".log",  ".xlsx", ".zip"};
  uint64_t cursor = newBmpLcn + bitmapClusters;
  // Takes free clusters from the cursor on, around whatever is in use; a fragmented file
  // leaves a one-cluster gap after each of its three pieces.
  auto allocate = [&](uint64_t clusters, bool fragment) {
    std::vector<TRun> runs;
    // Files under 3 clusters cannot be split in three. 10 clusters become pieces of 3, 3 and 4,
    // the last one taking the remainder.
    const uint64_t pieces = fragment && clusters >= 3 ? 3 : 1;
    uint64_t left = clusters;
    for (uint64_t k = 0; k < pieces; ++k) {
      uint64_t want = k + 1 == pieces ? left : clusters / pieces;
      left -= want;
      while (want > 0) {
        while (cursor < totalClusters && bits.Test(cursor)) ++cursor;
        if (cursor >= totalClusters) Die("volume full");
        uint64_t n = 0;
        while (n < want && cursor + n < totalClusters && !bits.Test(cursor + n)) ++n;
        bits.Set(cursor, n, true);
        if (!runs.empty() && runs.back().Lcn + runs.back().Length == cursor) {
          runs.back().Length += n;
        } else {
          runs.push_back({cursor, n});
        }
        cursor += n;
        want -= n;
      }
      // The skipped cluster stays marked free, and since cursor only moves forward no later
      // allocation fills the gap.
      if (fragment) ++cursor;
    }
    return runs;
  };
  // Files first (folders need their children's keys), then the folders with their indexes.
  std::vector<std::vector<TIndexKey>> children(total);
  auto refOf = [&](uint32_t recNo) {
    // A reference has the sequence number in its top 16 bits and the record number below, and must
    // match the record it names. New records get sequence 1, so record 27 becomes
    // 0x000100000000001B. Apart from the root, this does not fit the records from mkntfs.
    return recNo == 5 ? (uint64_t(rootSeq) << 48 | 5) : (uint64_t(1) << 48 | recNo);
  };
  std::vector<std::pair<uint32_t, TRecordBuilder>> folderRecords;
  for (uint64_t i = 0; i < plan.size(); ++i) {
    const TPlanned& p = plan[i];
    const uint32_t recNo = uint32_t(kFirstNew + i);
    const uint64_t cr = kFiletime2012 + rng.Next() % (12 * 365 * kTicksPerDay);
    // Each time builds on the one before, so a file is never modified before its creation or read
    // before its last change.
    const uint64_t mod = cr + rng.Next() % (400 * kTicksPerDay);
    const uint64_t acc = mod + rng.Next() % (30 * kTicksPerDay);
    TRecordBuilder r(&mft[recNo * uint64_t(kRecord)]);
    auto indexed = [&](uint32_t parent, std::string value) {
      // Braces evaluate from left to right, so UpperName reads value before it is moved away.
      children[parent].push_back({UpperName(value), refOf(recNo), std::move(value)});
    };
    if (p.Folder) {
      const std::string name = std::string(kTop[p.NameIndex % 12]) + " " + std::to_string(p.NameIndex);
      // Flag 1 means in use and 2 means folder.
      r.Header(recNo, 1, 3, 1);
      StandardInformation(r, cr, mod, acc, 0x10);
      indexed(p.Parent, FileName(r, refOf(p.Parent), Ascii(name), cr, mod, 0, 0, 0x10000000));
      // The copy keeps the write position after the name, where AddIndex goes on later. Finish has
      // to wait, since it would close the record.
      folderRecords.push_back({recNo, r});
      continue;
    }
    const std::string name =
        std::string(kStem[p.NameIndex % 12]) + std::to_string(p.NameIndex) + kExt[(p.NameIndex / 12) % 12];
    std::u16string uname = Ascii(name);
    if (p.NameIndex % 97 == 3) uname += u" \u00e9t\u00e9";  // some names beyond ASCII
    // The link count must equal the number of $FILE_NAME attributes added below.
    r.Header(recNo, 1, 1, p.Extra ? 2 : 1);
    StandardInformation(r, cr, mod, acc, 0x20);
    const uint64_t alloc = p.Clusters * C;
    indexed(p.Parent, FileName(r, refOf(p.Parent), uname, cr, mod, alloc, p.Size, 0x20));
    if (p.Extra)
      indexed(p.Extra, FileName(r, refOf(p.Extra), uname + u" (link)", cr, mod, alloc, p.Size, 0x20));
    if (p.Clusters == 0) {
      uint8_t* v = r.Resident(0x80, uint32_t(p.Size));
      std::memset(v, 'q', p.Size);
    } else {
      r.NonResident(0x80, allocate(p.Clusters, p.NameIndex % 50 == 11), p.Size, C);
    }
    r.Finish();
  }

  // The root keeps what mkntfs gave it but its index, which now also lists the new folders.
  {
    const uint8_t* oldRoot = &old[5 * kRecord];
    for (uint32_t i = 0; i < kFirstNew; ++i) {
      const uint8_t* rec = &old[i * kRecord];
      // Leaves out unused records and those that extend another record, which have a base
      // reference at 32.
      if (std::memcmp(rec, "FILE", 4) != 0 || !(Get<uint16_t>(rec + 22) & 1) || Get<uint64_t>(rec + 32) != 0)
        continue;
      uint32_t pos = Get<uint16_t>(rec + 20);
      while (pos + 24 <= kRecord) {
        const uint32_t t = Get<uint32_t>(rec + pos), len = Get<uint32_t>(rec + pos + 4);
        if (t == 0xFFFFFFFF || len == 0 || pos + len > kRecord) break;
        if (t == 0x30 && rec[pos + 8] == 0) {
          const uint8_t* v = rec + pos + Get<uint16_t>(rec + pos + 20);
          const std::string value(reinterpret_cast<const char*>(v), Get<uint32_t>(rec + pos + 16));
          // The low 48 bits are the parent's record number, here the root, and name space 2 is a
          // DOS-only short name. The root's own name has the root as its parent too, so it is
          // listed as well.
          if ((Get<uint64_t>(v) & 0xFFFFFFFFFFFFULL) == 5 && v[65] != 2)
            children[5].push_back({UpperName(value), uint64_t(Get<uint16_t>(rec + 16)) << 48 | i, value});
        }
        pos += len;
      }
    }
    TRecordBuilder r(&mft[5 * kRecord]);
    r.Header(5, rootSeq, 3, Get<uint16_t>(oldRoot + 18));
    uint32_t pos = Get<uint16_t>(oldRoot + 20);
    while (pos + 8 <= kRecord) {
      const uint32_t t = Get<uint32_t>(oldRoot + pos), len = Get<uint32_t>(oldRoot + pos + 4);
      if (t == 0xFFFFFFFF || len == 0) break;
      // The old index is dropped along with its clusters, because AddIndex builds a new one.
      // Attributes of other types are carried over unchanged but for their instance numbers.
      if (t == 0xA0 && oldRoot[pos + 8]) {
        for (const TRun& run : DecodeRuns(oldRoot + pos)) bits.Set(run.Lcn, run.Length, false);
      } else if (t != 0x90 && t != 0xA0 && t != 0xB0) {
        r.Raw(oldRoot + pos);
      }
      pos += len;
    }
    folderRecords.push_back({5, r});
  }
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> indexBlocks;
  // Index blocks still take clusters here, so bits is final only after this loop.
  for (auto& [recNo, r] : folderRecords) {
    AddIndex(
        r, children[recNo], [&](size_t n) { return allocate(n, false); }, indexBlocks);
    r.Finish();
  }

  // Write the table, its bitmap, the mirror, $Bitmap and both boot sectors.
  PWrite(fd, mft.data(), mft.size(), newMftLcn * C);
  PWrite(fd, mftBits.data(), mftBits.size(), newBmpLcn * C);
  for (const auto& [pos, blk] : indexBlocks) PWrite(fd, blk.data(), blk.size(), pos);
  // The mirror holds the first four records and stays where mkntfs put it. The copy comes from the
  // finished table, so the two agree.
  PWrite(fd, mft.data(), 4 * kRecord, mirrLcn * C);
  {
    uint64_t done = 0;
    for (const TRun& r : bitmapRuns) {
      const uint64_t n = std::min<uint64_t>(r.Length * C, bits.Bits.size() - done);
      PWrite(fd, bits.Bits.data() + done, n, r.Lcn * C);
      done += n;
    }
  }
  // Only the table's start changes in the boot sector; the mirror's position there remains valid.
  Put<uint64_t>(boot + 0x30, newMftLcn);
  PWrite(fd, boot, sizeof boot, 0);
  // The backup copy lies in the sector right after those the boot sector counts. It is written
  // only if the image is long enough to contain it.
  if ((bootSectors + 1) * 512 <= volumeBytes) PWrite(fd, boot, sizeof boot, bootSectors * 512);
  // EINVAL means that the target does not support syncing, which is not treated as a failure.
  if (fsync(fd) != 0 && errno != EINVAL) Die("fsync failed");
  close(fd);
  std::printf("%s: %llu records (%llu folders, %llu files), $MFT at cluster %llu, %llu bytes of records\n",
              image.c_str(), static_cast<unsigned long long>(total), static_cast<unsigned long long>(folders),
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(newMftLcn),
              static_cast<unsigned long long>(total * kRecord));
  return 0;
}
