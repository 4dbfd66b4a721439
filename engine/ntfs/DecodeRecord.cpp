// Decoding one FILE record of the master file table into a working record.

#include <cstring>

#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "engine/ntfs/DataRuns.h"
#include "engine/ntfs/FileTime.h"
#include "engine/ntfs/RecordLayout.h"

namespace quarnel::engine {

using namespace ntfs;

namespace {

// A file can carry its long name and an 8.3 alias as two attributes; names in this name space are
// passed over so the alias does not count as a second hard link.
constexpr uint8_t kNameSpaceDos = 2;
constexpr size_t kFileNameHeader = 66;       // $FILE_NAME value up to the name
constexpr size_t kStandardInfoMinimum = 36;  // $STANDARD_INFORMATION up to the attributes
constexpr size_t kAttribListEntryMinimum = 24;

// Carries over only what from really knows: bit 2 of HasFileSizeFlags vouches for AllocSize, bit 1
// for FileSize. A date is copied only when positive, so an unset time (0 ticks decodes to -109205)
// does not overwrite one already in copy.
void TakeSizes(TMFT_RECORD& copy, const TMFT_RECORD& from) {
  if (from.HasFileSizeFlags & 2) {
    copy.AllocSize = from.AllocSize;
    copy.HasFileSizeFlags |= 2;
  }
  if (from.HasFileSizeFlags & 1) {
    copy.FileSize = from.FileSize;
    copy.HasFileSizeFlags |= 1;
  }
  if (from.ModifiedDate > 0) copy.ModifiedDate = from.ModifiedDate;
  if (from.LastAccessDate > 0) copy.LastAccessDate = from.LastAccessDate;
  if (from.CreatedDate > 0) copy.CreatedDate = from.CreatedDate;
}

// Saturates instead of wrapping: 2^32 clusters become 4294967295, not 0.
uint32_t Clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

}  // namespace

PMFT_RECORD TNTFS_FILES::FindBaseRecord(uint64_t base) const {
  if (PMFT_RECORD r = IndexedAt(base)) return r;
  if (PMFT_RECORD r = ExAt(base)) return r;
  const int64_t i = SearchFileRec(base);
  return i >= 0 ? FFileList[i] : nullptr;
}

bool TNTFS_FILES::DecodeMFTRecord(std::span<uint8_t> raw, TMFT_WORKRECORD& t, uint64_t recNo,
                                  THardLinkList& links, bool fillRuns, bool alreadyFixedUp, bool deferred) {
  links.clear();
  switch (ClassifyMFTRecord(raw, t, recNo, alreadyFixedUp, deferred)) {
    case TMftRecordKind::Skip:
      return false;
    case TMftRecordKind::Misplaced:
      ++FMisplacedRecords;
      return false;
    case TMftRecordKind::Deferred:
      DeferMFTRecord(raw, recNo);
      return false;
    case TMftRecordKind::Extension:
    case TMftRecordKind::Base:
      break;
  }
  if (!WalkMFTAttributes(raw, t, links, fillRuns)) return false;
  FinishMFTRecord(t, recNo, deferred);
  return true;
}

TNTFS_FILES::TMftRecordKind TNTFS_FILES::ClassifyMFTRecord(std::span<uint8_t> raw, TMFT_WORKRECORD& t,
                                                           uint64_t recNo, bool alreadyFixedUp,
                                                           bool deferred) const {
  t.Clear();
  if (raw.size() < kRecHeaderSize || !HasFileSignature(raw)) return TMftRecordKind::Skip;
  if (!alreadyFixedUp && !ApplyFixup(raw)) return TMftRecordKind::Skip;

  TMFT_RECORD& rec = t.Rec;
  rec.RecNo = recNo;
  t.BaseFileRec = Le64(raw.data() + kRecBaseReference);
  rec.FileRecFlags = Le16(raw.data() + kRecFlags);
  // A record not in use decodes to nothing, deferred or not: test that first.
  if (!(rec.FileRecFlags & 1)) return TMftRecordKind::Skip;
  // Records that carry their own number (their update sequence follows it) must lie at
  // that number's place; else the table's runs map some clusters twice, or the record size
  // is wrong, and the record would be read a second time or as garbage.
  if (NamesOtherRecord(raw, recNo)) return TMftRecordKind::Misplaced;
  if (t.BaseFileRec == 0) return TMftRecordKind::Base;
  // An extension whose base comes later in the table is decoded once the base is stored.
  if (!deferred && RecordNumberOf(t.BaseFileRec) > recNo) return TMftRecordKind::Deferred;
  return TMftRecordKind::Extension;
}

// Appends the record number and the raw bytes as one entry, 1032 bytes for a 1024-byte record.
// ProcessOutOfSequenceRecords steps through the list by 8 plus the record size, so raw must be
// exactly one record long.
void TNTFS_FILES::DeferMFTRecord(std::span<const uint8_t> raw, uint64_t recNo) {
  const size_t at = FOOSFileList.size();
  FOOSFileList.resize(at + 8 + raw.size());
  std::memcpy(FOOSFileList.data() + at, &recNo, 8);
  std::memcpy(FOOSFileList.data() + at + 8, raw.data(), raw.size());
  // Relaxed order is enough: progress reporting reads this count just to work out a percentage.
  FOOSCount.fetch_add(1, std::memory_order_relaxed);
}

bool TNTFS_FILES::WalkMFTAttributes(std::span<const uint8_t> raw, TMFT_WORKRECORD& t, THardLinkList& links,
                                    bool fillRuns) const {
  links.clear();
  TMFT_RECORD& rec = t.Rec;
  const bool isExtension = t.BaseFileRec != 0;
  const uint64_t base = RecordNumberOf(t.BaseFileRec);
  TAttributeIterator it;
  if (!it.Start(raw)) return false;
  const uint64_t clusterSize = FVolData.BytesPerCluster;
  bool sizesSeen = false;
  TAttribute a;
  for (;;) {
    const TAttributeStep step = it.Next(a);
    if (step == TAttributeStep::End) break;
    if (step == TAttributeStep::Corrupt) return false;
    switch (a.Type) {
      case kAttrData: {
        if (a.NonResident) {
          // Only the first piece of a split stream carries its size.
          if (a.NameLength == 0 && a.StartingVcn == 0) {
            rec.FileSize = a.DataSize & kRecordNumberMask;
            rec.HasFileSizeFlags |= 1;
            sizesSeen = true;
            t.DataInitializedSize = a.InitializedSize;
          }
          TDataRunTotals totals;
          if (!DecodeDataRuns(a.Value, totals, fillRuns ? &t.DataRuns : nullptr)) return false;
          t.NumDataRuns = totals.NumDataRuns;
          t.TotDataRunClusters = totals.TotDataRunClusters;
          uint64_t bytes;
          if (__builtin_mul_overflow(totals.TotDataRunClusters, clusterSize, &bytes) ||
              __builtin_add_overflow(rec.AllocSize, bytes, &rec.AllocSize))
            return false;
          if (totals.TotDataRunClusters > 0) {
            rec.HasFileSizeFlags |= 2;
            sizesSeen = true;
          }
        } else if (a.NameLength == 0) {
          rec.FileSize = a.Value.size();
          rec.AllocSize = 0;
          rec.HasFileSizeFlags = 3;
          sizesSeen = true;
        }
        for (TMFT_DECODED& copy : links) TakeSizes(copy.Rec, rec);
        break;
      }
      case kAttrStandardInformation: {
        if (a.NonResident) break;
        if (a.Value.size() < kStandardInfoMinimum) return false;
        const uint8_t* v = a.Value.data();
        rec.CreatedDate = FileTimeToDateTime(Le64(v));
        rec.ModifiedDate = FileTimeToDateTime(Le64(v + 8));
        rec.LastAccessDate = FileTimeToDateTime(Le64(v + 24));
        rec.DOSAttrib = Le32(v + 32);
        break;
      }
      case kAttrAttributeList: {
        // A non-resident list yields no entries here (the extents reader follows it).
        if (a.NonResident || a.Value.empty()) break;
        const std::span<const uint8_t> v = a.Value;
        for (size_t pos = 0; pos + kAttribListEntryMinimum <= v.size();) {
          const uint32_t type = Le32(v.data() + pos);
          if (type == kAttrEnd) break;
          const size_t length = Le16(v.data() + pos + 4);
          if (length == 0) break;
          if (length < kAttribListEntryMinimum) return false;
          t.AttribList.push_back({type, Le64(v.data() + pos + 16)});
          pos += length;
        }
        break;
      }
      case kAttrFileName: {
        if (a.NonResident) break;
        if (a.Value.size() < kFileNameHeader) return false;
        const uint8_t* v = a.Value.data();
        const size_t nameLength = v[64];
        if (kFileNameHeader + 2 * nameLength > a.Value.size()) return false;
        if (v[65] == kNameSpaceDos || nameLength == 0) break;
        const uint64_t p = RecordNumberOf(Le64(v));
        // Copied out: the name need not be aligned for char16_t in a crafted record. The
        // first name goes straight to the record, a further one beside it for comparing.
        const bool named = !t.Name.empty();
        std::u16string& target = named ? t.NameScratch : t.Name;
        target.resize(nameLength);
        std::memcpy(target.data(), v + kFileNameHeader, 2 * nameLength);
        const std::u16string_view name(target);
        const bool differs = !named || UpcaseCompare(name, std::u16string_view(t.Name)) != 0;
        const bool extra = (p != rec.ParentRec && p != 0 && rec.ParentRec != 0) ||
                           (isExtension && p != 0 && (p != rec.ParentRec || differs)) ||
                           (!isExtension && differs && named);
        if (extra) {
          bool listed = false;
          for (const TMFT_DECODED& l : links) {
            if (l.Rec.ParentRec == p && l.Name == name) {
              listed = true;
              break;
            }
          }
          if (!listed) {
            if (rec.ParentRec == 0) rec.ParentRec = p;
            TMFT_DECODED& copy = links.emplace_back();
            copy.Rec = rec;
            copy.BaseFileRec = t.BaseFileRec;
            copy.Rec.ParentRec = p;
            copy.Name.assign(name);
            if (isExtension) {
              if (const PMFT_RECORD b = FindBaseRecord(base)) {
                copy.Rec.DOSAttrib = b->DOSAttrib;
                copy.Rec.FileRecFlags = b->FileRecFlags;
                copy.Rec.FileSize = b->FileSize;
                copy.Rec.AllocSize = b->AllocSize;
                copy.Rec.HasFileSizeFlags = b->HasFileSizeFlags;
                if (b->ModifiedDate > 0) copy.Rec.ModifiedDate = b->ModifiedDate;
                if (b->LastAccessDate > 0) copy.Rec.LastAccessDate = b->LastAccessDate;
                if (b->CreatedDate > 0) copy.Rec.CreatedDate = b->CreatedDate;
              }
            }
            copy.Rec.DoNotCountFlag = true;
          }
        }
        if (rec.ParentRec == 0) rec.ParentRec = p;
        break;
      }
      default:
        break;
    }
  }
  rec.TotDataRunClusters = Clamp32(t.TotDataRunClusters);
  t.SizesSeen = sizesSeen;
  return true;
}

void TNTFS_FILES::FinishMFTRecord(TMFT_WORKRECORD& t, uint64_t recNo, bool deferred) {
  TMFT_RECORD& rec = t.Rec;
  const bool isExtension = t.BaseFileRec != 0;
  const uint64_t base = RecordNumberOf(t.BaseFileRec);
  if (isExtension) {
    rec.IndexMe = true;
    if (const PMFT_RECORD b = FindBaseRecord(base)) {
      b->TotDataRunClusters = Clamp32(uint64_t(b->TotDataRunClusters) + rec.TotDataRunClusters);
      b->AllocSize += rec.AllocSize;
    }
  } else {
    for (const TATTRIB_RECORD& e : t.AttribList) {
      const uint64_t n = RecordNumberOf(e.FileRef);
      if (e.AttribType != kAttrData || n == recNo) continue;
      rec.IndexMe = true;
      if (n < recNo || deferred) {
        if (const PMFT_RECORD x = IndexedAt(n)) {
          rec.TotDataRunClusters = Clamp32(uint64_t(rec.TotDataRunClusters) + x->TotDataRunClusters);
          rec.AllocSize += x->AllocSize;
        }
      }
    }
  }
  if (isExtension && t.SizesSeen) {
    const int64_t bi = SearchFileRec(base);
    if (bi >= 0 && FFileList[bi]) {
      TMFT_RECORD& b = *FFileList[bi];
      if ((rec.HasFileSizeFlags & 1) && (!(b.HasFileSizeFlags & 1) || b.FileSize == 0)) {
        b.FileSize = rec.FileSize;
        b.HasFileSizeFlags |= 1;
      }
      if (rec.HasFileSizeFlags & 3) {
        for (uint32_t i = base < FNumberSlots.size() ? FNumberSlots[base].LastSizeless : 0; i != 0;) {
          const auto& [other, before] = FSizeless[i - 1];
          i = before;
          if (other == &b) continue;
          other->FileSize = b.FileSize;
          other->AllocSize = b.AllocSize;
          other->TotDataRunClusters = b.TotDataRunClusters;
          other->HasFileSizeFlags = b.HasFileSizeFlags;
        }
      }
    }
  }
}

}  // namespace quarnel::engine
