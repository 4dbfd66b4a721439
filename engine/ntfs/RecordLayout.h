#pragma once
// Bounds-checked access to the parts of an NTFS FILE record: little-endian fields, the
// update sequence fixup and the attribute chain. Every offset and length taken from a record
// is checked against the record (or the attribute) before it is used: records come from
// disks, images and dump files, all untrusted.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace quarnel::engine::ntfs {

static_assert(std::endian::native == std::endian::little, "records are read in place as little-endian");

inline uint16_t Le16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Le64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A file reference holds the record number in its low 48 bits, the sequence number above.
constexpr uint64_t kRecordNumberMask = 0x0000FFFFFFFFFFFFull;
inline uint64_t RecordNumberOf(uint64_t fileReference) { return fileReference & kRecordNumberMask; }

// FILE record header offsets.
constexpr size_t kRecUsaOffset = 4;        // u16: offset of the update sequence array
constexpr size_t kRecUsaCount = 6;         // u16: entries (the sequence number + one per 512 bytes)
constexpr size_t kRecFirstAttribute = 20;  // u16
constexpr size_t kRecFlags = 22;           // u16: bit 0 in use, bit 1 folder
constexpr size_t kRecBaseReference = 32;   // u64: base file reference (0 for a base record)
constexpr size_t kRecHeaderSize = 42;      // the fields above must all fit
constexpr size_t kRecNumber = 44;          // u32: own record number (NTFS 3.1 records)

// Attribute types read here.
constexpr uint32_t kAttrStandardInformation = 0x10;
constexpr uint32_t kAttrAttributeList = 0x20;
constexpr uint32_t kAttrFileName = 0x30;
constexpr uint32_t kAttrData = 0x80;
constexpr uint32_t kAttrEnd = 0xFFFFFFFF;

inline bool HasFileSignature(std::span<const uint8_t> rec) {
  return rec.size() >= 4 && std::memcmp(rec.data(), "FILE", 4) == 0;
}

// A record that carries its own number (its update sequence array follows the field) and
// names another than n: it does not belong at record n's place.
inline bool NamesOtherRecord(std::span<const uint8_t> rec, uint64_t n) {
  return rec.size() >= kRecNumber + 4 && Le16(rec.data() + kRecUsaOffset) >= kRecNumber + 4 &&
         Le32(rec.data() + kRecNumber) != uint32_t(n);
}

// Puts the saved sector-end bytes back (every 512 bytes, whatever the sector size). The
// sequence number is not compared: a torn write still decodes. False when the array does
// not fit the record; the record is then left as it was.
bool ApplyFixup(std::span<uint8_t> rec);

// One attribute of the chain, already checked to lie inside the record.
struct TAttribute {
  uint32_t Type = 0;
  uint32_t Length = 0;
  bool NonResident = false;
  uint8_t NameLength = 0;          // UTF-16 units; 0 = unnamed
  std::span<const uint8_t> Bytes;  // the whole attribute
  // Resident: the value. Non-resident: the mapping pairs (data runs) up to the attribute end.
  std::span<const uint8_t> Value;
  // Non-resident only.
  uint64_t StartingVcn = 0;
  uint64_t LastVcn = 0;
  uint64_t DataSize = 0;         // bytes (offset 48)
  uint64_t InitializedSize = 0;  // bytes of valid data (offset 56)
};

enum class TAttributeStep {
  Attribute,  // a whole attribute was returned
  End,        // the end marker, a zero length, or an attribute that would reach the record's end
  Corrupt,    // an attribute whose own fields point outside it
};

// Walks the attribute chain of a fixed-up record.
class TAttributeIterator {
public:
  // False when the record header itself does not fit or points outside the record.
  bool Start(std::span<const uint8_t> rec);
  TAttributeStep Next(TAttribute& out);

private:
  std::span<const uint8_t> FRec;
  size_t FPos = 0;
};

}  // namespace quarnel::engine::ntfs
