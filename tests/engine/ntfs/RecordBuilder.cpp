/*
 * Composes NTFS file records and whole volume images in memory, byte by byte. The attribute
 * methods of TRecordBuilder each append one finished attribute to FAttrs, and its Build puts a
 * header before them, an end marker after them and the update sequence over the result. Attributes
 * land in the order of the calls, with no sorting, so callers must add them in the order the
 * record should have. TImageBuilder's Build writes the boot sector, fills in the system records a
 * test did not supply and places each record through FMftExtents.
 */
#include "RecordBuilder.h"

#include <stdexcept>

namespace quarnel::test {

namespace {

// These copy the value in the machine's own byte order, which matches NTFS on little-endian hosts.
// memcpy allows any alignment; the buffer must already be large enough.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) { std::memcpy(&b[at], &v, 8); }

size_t Align8(size_t v) { return (v + 7) & ~size_t(7); }

// Bytes needed for an unsigned value, at least one even for 0; 0x1234 needs 2. Testing n < 8 first
// avoids a shift by 64 bits.
unsigned BytesFor(uint64_t v) {
  unsigned n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}
// Run offsets are sign-extended when read, so the top bit must stay free: 127 fits in 1 byte, 128
// needs 2, and -128 fits in 1. The loop ends at 7 because the bounds for 8 bytes would overflow.
unsigned SignedBytesFor(int64_t v) {
  for (unsigned n = 1; n < 8; ++n) {
    const int64_t lo = -(int64_t(1) << (8 * n - 1)), hi = (int64_t(1) << (8 * n - 1)) - 1;
    if (v >= lo && v <= hi) return n;
  }
  return 8;
}

}  // namespace

std::vector<uint8_t> EncodeRuns(const std::vector<TRun>& runs) {
  std::vector<uint8_t> out;
  for (const TRun& r : runs) {
    const unsigned lb = BytesFor(r.Length);
    // A run without Delta is sparse and gets no offset bytes. A Delta of 0 is different: it is a
    // real offset and still takes one byte.
    const unsigned ob = r.Delta ? SignedBytesFor(*r.Delta) : 0;
    // The low half of the header byte counts length bytes, the high half offset bytes. Length 64
    // with Delta 16 becomes 0x11 0x40 0x10.
    out.push_back(uint8_t(lb | (ob << 4)));
    for (unsigned i = 0; i < lb; ++i) out.push_back(uint8_t(r.Length >> (8 * i)));
    for (unsigned i = 0; i < ob; ++i) out.push_back(uint8_t(uint64_t(*r.Delta) >> (8 * i)));
  }
  // A zero header ends the list, so no runs at all still give one byte.
  out.push_back(0);
  return out;
}

// Lays out a 24-byte header, the name, then the value, with value and total length rounded up to
// 8. An unnamed 72-byte value starts at 24 and makes 96 bytes; fields not set here stay 0.
std::vector<uint8_t> TRecordBuilder::Resident(uint32_t type, const std::vector<uint8_t>& value,
                                              const std::u16string& name) const {
  const size_t nameOffset = 24;
  const size_t valueOffset = Align8(nameOffset + 2 * name.size());
  std::vector<uint8_t> a(Align8(valueOffset + value.size()));
  Put32(a, 0, type);
  Put32(a, 4, uint32_t(a.size()));
  a[9] = uint8_t(name.size());
  Put16(a, 10, uint16_t(nameOffset));
  Put32(a, 16, uint32_t(value.size()));
  Put16(a, 20, uint16_t(valueOffset));
  // Without name and value the attribute is only 24 bytes long, so offset 24 would lie past its
  // end; hence both tests.
  if (!name.empty()) std::memcpy(&a[nameOffset], name.data(), 2 * name.size());
  if (!value.empty()) std::memcpy(&a[valueOffset], value.data(), value.size());
  return a;
}

TRecordBuilder& TRecordBuilder::StandardInfo(uint64_t created, uint64_t modified, uint64_t accessed,
                                             uint32_t attributes) {
  std::vector<uint8_t> v(72);
  Put64(v, 0, created);
  Put64(v, 8, modified);
  // The field at 16 is the time the record itself last changed; it gets the modified time as well.
  Put64(v, 16, modified);
  Put64(v, 24, accessed);
  Put32(v, 32, attributes);
  FAttrs.push_back(Resident(0x10, v, u""));
  return *this;
}

TRecordBuilder& TRecordBuilder::FileName(uint64_t parent, const std::u16string& name, uint8_t nameSpace) {
  std::vector<uint8_t> v(66 + 2 * name.size());
  // The sequence number matches the one TRecordBuilder::Build writes into every record.
  Put64(v, 0, parent | (uint64_t(1) << 48));  // sequence number 1 above the record number
  v[64] = uint8_t(name.size());
  v[65] = nameSpace;
  std::memcpy(&v[66], name.data(), 2 * name.size());
  FAttrs.push_back(Resident(0x30, v, u""));
  return *this;
}

TRecordBuilder& TRecordBuilder::ResidentData(size_t length, const std::u16string& stream) {
  FAttrs.push_back(Resident(0x80, std::vector<uint8_t>(length, 0x5A), stream));
  return *this;
}

// One piece of a stream. For a stream split over several records, call it once per piece with the
// VCN where that piece starts.
TRecordBuilder& TRecordBuilder::NonResidentData(uint64_t dataSize, const std::vector<TRun>& runs,
                                                const std::u16string& stream, uint64_t startingVcn) {
  const std::vector<uint8_t> pairs = EncodeRuns(runs);
  const size_t nameOffset = 64;
  const size_t runsOffset = Align8(nameOffset + 2 * stream.size());
  std::vector<uint8_t> a(Align8(runsOffset + pairs.size()));
  uint64_t clusters = 0;
  for (const TRun& r : runs) clusters += r.Length;
  Put32(a, 0, 0x80);
  Put32(a, 4, uint32_t(a.size()));
  a[8] = 1;
  a[9] = uint8_t(stream.size());
  Put16(a, 10, uint16_t(nameOffset));
  Put64(a, 16, startingVcn);
  // The last VCN is inclusive: 64 clusters from VCN 0 end at 63.
  Put64(a, 24, startingVcn + clusters - 1);
  Put16(a, 32, uint16_t(runsOffset));
  Put64(a, 40, clusters * 4096);
  // Only the piece that starts at VCN 0 carries the stream's sizes; later pieces leave them 0.
  Put64(a, 48, startingVcn == 0 ? dataSize : 0);
  Put64(a, 56, startingVcn == 0 ? dataSize : 0);
  if (!stream.empty()) std::memcpy(&a[nameOffset], stream.data(), 2 * stream.size());
  std::memcpy(&a[runsOffset], pairs.data(), pairs.size());
  FAttrs.push_back(std::move(a));
  return *this;
}

TRecordBuilder& TRecordBuilder::AttributeList(const std::vector<TListEntry>& entries) {
  FAttrs.push_back(Resident(0x20, AttributeListValue(entries), u""));
  return *this;
}

TRecordBuilder& TRecordBuilder::NonResidentAttributeList(uint64_t bytes, const std::vector<TRun>& runs) {
  NonResidentData(bytes, runs);
  // The layout is the same as for $DATA, so only the type of the attribute just appended is
  // changed.
  Put32(FAttrs.back(), 0, 0x20);
  return *this;
}

std::vector<uint8_t> AttributeListValue(const std::vector<TListEntry>& entries) {
  std::vector<uint8_t> v;
  for (const TListEntry& e : entries) {
    const size_t at = v.size();
    v.resize(at + 32);
    Put32(v, at, e.Type);
    Put16(v, at + 4, 32);
    // Entries have no name: the fixed part is 26 bytes, where a name would begin, padded to 32.
    v[at + 7] = 26;
    Put64(v, at + 8, e.StartingVcn);
    Put64(v, at + 16, e.FileRef);
  }
  return v;
}

std::vector<uint8_t> TRecordBuilder::Build(uint32_t recNo) const {
  std::vector<uint8_t> r(FSize);
  std::memcpy(&r[0], "FILE", 4);
  // One slot for the sequence number plus one per 512-byte block: 3 for a 1024-byte record, so the
  // attributes start at Align8(48 + 6) = 56.
  const uint16_t usaCount = uint16_t(1 + FSize / 512);
  Put16(r, 4, 48);
  Put16(r, 6, usaCount);
  Put16(r, 16, 1);  // sequence number
  const size_t first = Align8(48 + 2 * usaCount);
  Put16(r, 20, uint16_t(first));
  Put16(r, 22, FFlags);
  Put32(r, 28, FSize);
  Put64(r, 32, FBase);
  Put32(r, 44, recNo);
  size_t at = first;
  for (const auto& a : FAttrs) {
    // The extra 8 bytes are for the end marker and its padding, which the used size below
    // includes.
    if (at + a.size() + 8 > FSize) throw std::runtime_error("record too full");
    std::memcpy(&r[at], a.data(), a.size());
    at += a.size();
  }
  Put32(r, at, 0xFFFFFFFF);
  Put32(r, 24, uint32_t(at + 8));
  // Update sequence: save each block's last two bytes, stamp the sequence number there.
  const uint16_t usn = 0x0007;
  Put16(r, 48, usn);
  // This must come last, as attribute bytes may lie at the block ends. In a 1024-byte record,
  // bytes 510-511 are saved at 50 and bytes 1022-1023 at 52.
  for (size_t i = 1; i < usaCount; ++i) {
    std::memcpy(&r[48 + 2 * i], &r[i * 512 - 2], 2);
    Put16(r, i * 512 - 2, usn);
  }
  return r;
}

TImageBuilder::TImageBuilder(uint32_t clusterSize, uint32_t recordSize, uint64_t clusters)
    : C(clusterSize), R(recordSize), Clusters(clusters), Upcase(65536) {
  // Only a to z change, so 97 becomes 65; every other code unit maps to itself.
  for (size_t i = 0; i < Upcase.size(); ++i) Upcase[i] = uint16_t(i >= 'a' && i <= 'z' ? i - 32 : i);
  // 64 records at cluster 16 unless a test says otherwise.
  FMftExtents = {{uint64_t(64) * R / C, 16}};
}

// The table fills its extents completely: 16 clusters of 4096 bytes hold 64 records of 1024.
uint64_t TImageBuilder::RecordCount() const {
  uint64_t clusters = 0;
  for (const auto& e : FMftExtents) clusters += e.first;
  return clusters * C / R;
}

TRecordBuilder TImageBuilder::MftRecord() const {
  std::vector<TRun> runs;
  int64_t prev = 0;
  for (const auto& e : FMftExtents) {
    // Extents hold absolute clusters, runs the distance from the previous start: extents at 16 and
    // then 10 give deltas 16 and -6.
    runs.push_back({e.first, int64_t(e.second) - prev});
    prev = int64_t(e.second);
  }
  TRecordBuilder b(R);
  b.StandardInfo(Ticks(40000), Ticks(40000), Ticks(40000), 6).FileName(5, u"$MFT", 3);
  b.NonResidentData(RecordCount() * R, runs);
  return b;
}

std::vector<uint8_t> TImageBuilder::Build() const {
  std::vector<uint8_t> img(Clusters * C);
  // Boot sector.
  std::memcpy(&img[3], "NTFS    ", 8);
  const uint16_t sector = 512;
  std::memcpy(&img[0x0B], &sector, 2);
  img[0x0D] = uint8_t(C / 512);
  // One less than the volume holds, as NTFS keeps the last sector for the boot sector's copy.
  const uint64_t sectors = Clusters * C / 512 - 1;
  std::memcpy(&img[0x28], &sectors, 8);
  const uint64_t mftLcn = FMftExtents.front().second, mirror = 2;
  std::memcpy(&img[0x30], &mftLcn, 8);
  std::memcpy(&img[0x38], &mirror, 8);
  // Records smaller than a cluster are given as a negative power of two: 1024 is 2^10, stored as
  // -10 (0xF6). Otherwise the byte counts clusters.
  img[0x40] = R >= C ? uint8_t(R / C) : uint8_t(-int(__builtin_ctz(R)));
  const uint64_t serial = 0x1234ABCD5678EF90ull;
  std::memcpy(&img[0x48], &serial, 8);
  img[510] = 0x55;
  img[511] = 0xAA;

  // Standard records unless the test gave its own.
  std::map<uint64_t, std::vector<uint8_t>> recs = FRecords;
  if (!recs.count(0)) recs[0] = MftRecord().Build(0);
  const uint64_t upcaseClusters = 131072 / C;
  if (!recs.count(10)) {
    recs[10] = TRecordBuilder(R)
                   .StandardInfo(Ticks(40000), Ticks(40000), Ticks(40000), 6)
                   .FileName(5, u"$UpCase", 3)
                   .NonResidentData(131072, {{upcaseClusters, int64_t(UpcaseLcn)}})
                   .Build(10);
  }
  const uint64_t bitmapBytes = (Clusters + 7) / 8;
  const uint64_t bitmapClusters = (bitmapBytes + C - 1) / C;
  if (!recs.count(6)) {
    recs[6] = TRecordBuilder(R)
                  .StandardInfo(Ticks(40000), Ticks(40000), Ticks(40000), 6)
                  .FileName(5, u"$Bitmap", 3)
                  .NonResidentData(bitmapBytes, {{bitmapClusters, int64_t(BitmapLcn)}})
                  .Build(6);
  }
  if (!recs.count(5)) {
    recs[5] = TRecordBuilder(R)
                  .Folder()
                  .StandardInfo(Ticks(40000), Ticks(40000), Ticks(40000), 6)
                  .FileName(5, u".", 3)
                  .Build(5);
  }
  std::memcpy(&img[UpcaseLcn * C], Upcase.data(), 131072);
  // Written after $UpCase, so a test can overwrite the table; bitmap bits and file records follow
  // and win where they overlap.
  for (const auto& [lcn, bytes] : FData) std::memcpy(&img[lcn * C], bytes.data(), bytes.size());
  // $Bitmap: the first 200 clusters in use.
  for (uint64_t c = 0; c < 200 && c < Clusters; ++c) img[BitmapLcn * C + c / 8] |= uint8_t(1u << (c % 8));

  for (const auto& [n, bytes] : recs) {
    // Turns the record's offset in the table into a place on the volume; file counts the clusters
    // of extents already passed. With C = 4096, R = 1024 and one-cluster extents at 16 and 40,
    // record 5 (byte 5120) lands 1024 bytes into cluster 40.
    uint64_t byte = n * R, file = 0;
    bool placed = false;
    for (const auto& e : FMftExtents) {
      if (byte < (file + e.first) * C) {
        std::memcpy(&img[e.second * C + (byte - file * C)], bytes.data(), std::min<size_t>(bytes.size(), R));
        placed = true;
        break;
      }
      file += e.first;
    }
    if (!placed) throw std::runtime_error("record beyond the $MFT");
  }
  return img;
}

}  // namespace quarnel::test
