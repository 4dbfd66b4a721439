#include "engine/ntfs/RecordLayout.h"

namespace quarnel::engine::ntfs {

bool ApplyFixup(std::span<uint8_t> rec) {
  if (rec.size() < kRecHeaderSize) return false;
  const size_t usa = Le16(rec.data() + kRecUsaOffset);
  const size_t count = Le16(rec.data() + kRecUsaCount);
  if (count == 0) return true;  // written through the record-read request: already fixed up
  // Entry 0 is the sequence number, entries 1.. the saved bytes of each 512-byte block.
  if (usa + 2 * count > rec.size()) return false;
  for (size_t i = 1; i < count && i * 512 - 2 < rec.size(); ++i) {
    rec[i * 512 - 2] = rec[usa + 2 * i];
    rec[i * 512 - 1] = rec[usa + 2 * i + 1];
  }
  return true;
}

bool TAttributeIterator::Start(std::span<const uint8_t> rec) {
  FRec = rec;
  if (rec.size() < kRecHeaderSize) return false;
  FPos = Le16(rec.data() + kRecFirstAttribute);
  return FPos >= kRecHeaderSize && FPos < rec.size();
}

TAttributeStep TAttributeIterator::Next(TAttribute& a) {
  const size_t size = FRec.size();
  if (FPos + 8 > size) return TAttributeStep::End;
  const uint8_t* p = FRec.data() + FPos;
  a.Type = Le32(p);
  if (a.Type == kAttrEnd) return TAttributeStep::End;
  a.Length = Le32(p + 4);
  // An attribute reaching the end of the record leaves no room for the end marker: the
  // chain is cut there and what came before stands.
  if (a.Length == 0 || uint64_t(FPos) + a.Length >= size) return TAttributeStep::End;
  if (a.Length < 16) return TAttributeStep::Corrupt;
  a.Bytes = FRec.subspan(FPos, a.Length);
  a.NonResident = p[8] != 0;
  a.NameLength = p[9];
  const size_t nameOffset = Le16(p + 10);
  if (a.NameLength && nameOffset + 2 * size_t(a.NameLength) > a.Length) return TAttributeStep::Corrupt;
  if (!a.NonResident) {
    if (a.Length < 24) return TAttributeStep::Corrupt;
    const uint32_t valueLength = Le32(p + 16);
    const size_t valueOffset = Le16(p + 20);
    if (valueOffset > a.Length || valueLength > a.Length - valueOffset) return TAttributeStep::Corrupt;
    a.Value = a.Bytes.subspan(valueOffset, valueLength);
    a.StartingVcn = a.LastVcn = a.DataSize = a.InitializedSize = 0;
  } else {
    if (a.Length < 64) return TAttributeStep::Corrupt;
    const size_t runsOffset = Le16(p + 32);
    if (runsOffset < 64 || runsOffset > a.Length) return TAttributeStep::Corrupt;
    a.Value = a.Bytes.subspan(runsOffset);
    a.StartingVcn = Le64(p + 16);
    a.LastVcn = Le64(p + 24);
    a.DataSize = Le64(p + 48);
    a.InitializedSize = Le64(p + 56);
  }
  FPos += a.Length;
  return TAttributeStep::Attribute;
}

}  // namespace quarnel::engine::ntfs
