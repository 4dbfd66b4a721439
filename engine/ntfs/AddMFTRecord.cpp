// Assembly of decoded records into the reader's lists and parent chain.

#include "engine/TNTFS_FILES.h"
#include "engine/UpcaseTable.h"
#include "engine/ntfs/RecordLayout.h"

namespace quarnel::engine {

using ntfs::RecordNumberOf;

namespace {

constexpr uint64_t kRootRecord = 5;

}  // namespace

namespace {

// A new stored record with rec's fields, as yet in no list and owning nothing.
PMFT_RECORD StoreFields(TRecordStore& store, const TMFT_RECORD& rec, bool fromExtension) {
  PMFT_RECORD n = store.NewRecord();
  *n = rec;
  n->Folder = nullptr;
  n->DupFiles = nullptr;
  n->FromExtension = fromExtension;
  return n;
}

}  // namespace

PMFT_RECORD TNTFS_FILES::StoreNew(const TMFT_DECODED& s) {
  PMFT_RECORD n = StoreFields(FStore, s.Rec, s.BaseFileRec != 0);
  TakeName(*n, s);
  return n;
}

void TNTFS_FILES::TakeName(TMFT_RECORD& rec, const TMFT_DECODED& s) {
  if (s.StoredName) {
    rec.Filename = s.StoredName;
    rec.FilenameLen = uint16_t(std::min<size_t>(s.StoredLength, 0xFFFF));
  } else {
    FStore.SetName(rec, s.Name);
  }
}

PMFT_RECORD TNTFS_FILES::AddPlaceholder(uint64_t recNo) {
  PMFT_RECORD p = NewRecord();
  p->RecNo = recNo;
  AddDirRec(p);
  AddFileRec(p);
  return p;
}

std::optional<uint64_t> TNTFS_FILES::AdmitRecord(TMFT_RECORD& sr, uint64_t baseFileRec, bool named) const {
  const uint64_t limit = uint64_t(FMFTRecordLimit);
  // No number at or beyond the table's end is stored or indexed: a parent or base named
  // there is taken as missing, so one crafted reference cannot grow the lists.
  sr.ParentRec = RecordNumberOf(sr.ParentRec);
  if (sr.ParentRec >= limit) sr.ParentRec = 0;
  const bool isExtension = baseFileRec != 0;
  const uint64_t key = isExtension ? RecordNumberOf(baseFileRec) : sr.RecNo;
  if (key >= limit || sr.RecNo >= limit) return std::nullopt;
  if (!(sr.FileRecFlags & 1)) return std::nullopt;
  // A base record may get its name (and parent) only from an extension record, as $MFT
  // does on volumes with a long attribute list: keep it unnamed until then.
  const bool awaitsName = !isExtension && !named;
  if (sr.ParentRec == 0 && !ValidMFTRecNo(sr.RecNo) && !awaitsName) return std::nullopt;
  return key;
}

PMFT_RECORD TNTFS_FILES::ListedParent(uint64_t parent) const {
  const int64_t qi = SearchDirRec(parent);
  return qi >= 0 ? FDirList[qi] : nullptr;
}

void TNTFS_FILES::LinkParent(TMFT_RECORD& n, uint64_t parent, PMFT_RECORD q) {
  if (!q) {
    if (parent != 0) {
      PMFT_RECORD ph = AddPlaceholder(parent);
      if (!n.ParentMFTRec) n.ParentMFTRec = ph;
    }
  } else if (!n.ParentMFTRec) {
    n.ParentMFTRec = q;
  }
}

void TNTFS_FILES::ListNewFile(PMFT_RECORD n, const TMFT_RECORD& sr, uint64_t key, PMFT_RECORD parent,
                              bool isExtension, bool copy, bool& slotTaken) {
  LinkParent(*n, sr.ParentRec, parent);
  if (!AddFileRec(n)) slotTaken = true;
  const auto listed = uint32_t(FFileList.size());  // n's place
  if (!n->ParentMFTRec) FUnparented.push_back(listed - 1);
  // Tested on the source: the new record's own lines are still on their way.
  if (sr.IndexMe && !FNumberSlots[sr.RecNo].Indexed) FNumberSlots[sr.RecNo].Indexed = listed;
  TMftNumberSlot& slot = FNumberSlots[key];
  if ((!n->FilenameLen || isExtension || (n->FileSize == 0 && !copy)) && !slot.Ex) slot.Ex = listed;
  if ((n->HasFileSizeFlags & 3) != 3) {
    FSizeless.emplace_back(n, slot.LastSizeless);
    slot.LastSizeless = uint32_t(FSizeless.size());
  }
}

bool TNTFS_FILES::AddPlainFile(TMFT_RECORD& rec, const char16_t* storedName, size_t storedLength) {
  if ((rec.FileRecFlags & 2) || ExAt(rec.RecNo)) return false;
  const std::optional<uint64_t> key = AdmitRecord(rec, 0, storedName && storedLength > 0);
  if (!key) return true;
  // The parent is looked up first: its index entry is far off, and comes in meanwhile.
  const PMFT_RECORD parent = ListedParent(rec.ParentRec);
  // As StoreNew makes it, straight from the parsed record.
  PMFT_RECORD n = StoreFields(FStore, rec, false);
  n->Filename = storedName;
  n->FilenameLen = uint16_t(std::min<size_t>(storedName ? storedLength : 0, 0xFFFF));
  bool slotTaken = false;
  ListNewFile(n, rec, *key, parent, false, false, slotTaken);
  return true;
}

bool TNTFS_FILES::AddMFTRecord(TMFT_DECODED& s, bool copy, bool& slotTaken) {
  slotTaken = false;
  TMFT_RECORD& sr = s.Rec;
  const std::u16string_view name = s.NameView();
  const std::optional<uint64_t> admitted = AdmitRecord(sr, s.BaseFileRec, !name.empty());
  if (!admitted) return false;
  const uint64_t key = *admitted;
  const bool isExtension = s.BaseFileRec != 0;

  if (sr.FileRecFlags & 2) {
    PMFT_RECORD p = nullptr;
    bool isNew = false, result = false;
    if (isExtension) {
      const int64_t i = SearchDirRec(key);
      p = i >= 0 ? FDirList[i] : nullptr;
      if (p) {
        if (p->FilenameLen) return false;
        if (!name.empty()) {
          TakeName(*p, s);
          p->ParentRec = sr.ParentRec;
        }
        p->RecNo = key;
      } else {
        p = StoreNew(s);
        p->RecNo = key;
        isNew = true;
      }
    } else {
      const int64_t i = SearchDirRec(sr.RecNo);
      p = i >= 0 ? FDirList[i] : nullptr;
      if (p) {
        if (p->FilenameLen) return false;
        // A placeholder: it becomes the folder, keeping its place in the lists.
        *p = sr;
        p->Folder = nullptr;
        p->DupFiles = nullptr;
        TakeName(*p, s);
        result = true;
      } else {
        p = StoreNew(s);
        isNew = true;
      }
    }
    const uint64_t pr = p->ParentRec;
    if (pr == p->RecNo) {
      // The root is its own parent.
      if (p->Name() == u".") FStore.SetName(*p, FMFTRootName);
    } else {
      const int64_t qi = SearchDirRec(pr);
      PMFT_RECORD q = qi >= 0 ? FDirList[qi] : nullptr;
      if (!q) {
        if (sr.RecNo != kRootRecord && pr != 0) p->ParentMFTRec = AddPlaceholder(pr);
      } else if (q != p) {
        p->ParentMFTRec = q;
      }
    }
    if (isNew) {
      AddDirRec(p);
      AddFileRec(p);
      result = true;
    }
    return result;
  }

  PMFT_RECORD e = ExAt(key);
  if (e) {
    if (e->FileSize == 0 && sr.FileSize != 0) e->FileSize = sr.FileSize;
    if (e->AllocSize == 0 && sr.AllocSize != 0) e->AllocSize = sr.AllocSize;
    if (int64_t(e->ModifiedDate) == 0) e->ModifiedDate = sr.ModifiedDate;
    if (int64_t(e->LastAccessDate) == 0) e->LastAccessDate = sr.LastAccessDate;
    if (int64_t(e->CreatedDate) == 0) e->CreatedDate = sr.CreatedDate;
    e->FileFlags |= sr.FileFlags;
    e->DOSAttrib |= sr.DOSAttrib;
    if (!copy && e->FilenameLen && !isExtension) return false;
    if (!name.empty() && !e->FilenameLen) {
      TakeName(*e, s);
      e->ParentRec = sr.ParentRec;
    }
  }
  bool needNew = e == nullptr;
  if (copy && e && e->FilenameLen) {
    if (e->ParentRec != sr.ParentRec || UpcaseCompare(e->Name(), name) != 0) {
      needNew = true;
    } else {
      e->DoNotCountFlag = false;  // the copy is e itself
    }
  }
  if (needNew && isExtension && sr.RecNo > key && !copy) return false;

  const PMFT_RECORD parent = ListedParent(sr.ParentRec);
  if (!needNew) {
    LinkParent(*e, sr.ParentRec, parent);
    return false;
  }
  PMFT_RECORD n = StoreNew(s);
  n->RecNo = key;
  ListNewFile(n, sr, key, parent, isExtension, copy, slotTaken);
  return true;
}

}  // namespace quarnel::engine
