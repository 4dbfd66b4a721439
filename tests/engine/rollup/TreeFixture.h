#pragma once
// Hand-built record trees for the roll-up, filter, name-order and sub-tree tests: a reader
// with no read behind it, filled record by record as a source would fill it.

#include <pthread.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "platform/text/Utf.h"

namespace quarnel::engine::test {

// Opens the reader's folder index to the fixture (a pointer to the protected member).
struct TFixtureAccess : TNTFS_FILES {
  using TNTFS_FILES::FDirListIndex;
};

class TTreeFixture {
public:
  explicit TTreeFixture(TSourceKind kind = TSourceKind::Walk)
      : FReader(TNTFS_FILES::CreateSlow(u"/nonexistent-quarnel-fixture")) {
    FReader->FDescriptor.Kind = kind;
  }

  TNTFS_FILES& R() { return *FReader; }
  TNTFS_FILES* operator->() { return FReader.get(); }

  PMFT_RECORD Root(std::u16string_view name, uint64_t recNo = 5) {
    return Add(recNo, name, nullptr, true, 0, 0);
  }
  PMFT_RECORD Dir(PMFT_RECORD parent, std::u16string_view name) {
    return Add(FNext++, name, parent, true, 0, 0);
  }
  PMFT_RECORD File(PMFT_RECORD parent, std::u16string_view name, uint64_t size, uint64_t alloc) {
    return Add(FNext++, name, parent, false, size, alloc);
  }
  PMFT_RECORD Add(uint64_t recNo, std::u16string_view name, PMFT_RECORD parent, bool folder, uint64_t size,
                  uint64_t alloc) {
    PMFT_RECORD r = FReader->NewRecord();
    r->RecNo = recNo;
    FReader->Store().SetName(*r, name);
    r->ParentMFTRec = parent;
    r->ParentRec = parent ? parent->RecNo : 0;
    r->FileRecFlags = folder ? 3 : 1;
    r->FileSize = size;
    r->AllocSize = alloc;
    FReader->AddFileRec(r);
    if (folder) FReader->AddDirRec(r);
    if (!FReader->MFTRoot) FReader->MFTRoot = r;
    return r;
  }

  // Per record number: its 1-based place in the folder list (0: none), as the reader keeps it.
  const std::vector<int32_t>& DirIndex() { return (*FReader).*(&TFixtureAccess::FDirListIndex); }

  // The scan's usual roll-up: every filter applies, nothing folders-only.
  void RollUp() { FReader->CalculateDirSizes(true, false, true, false, false); }

private:
  std::unique_ptr<TNTFS_FILES> FReader;
  uint64_t FNext = 24;
};

// A random tree of 400 records. Siblings lie together, as a walk stores a folder's entries,
// or anywhere, as a volume read finds them.
struct TTreeMode {
  bool csv, hasFiles, foldersOnly, ignore, newest;
};

inline void MakeRandomTree(TTreeFixture& t, std::mt19937_64& rng, const TTreeMode& m, bool siblingsTogether) {
  std::vector<PMFT_RECORD> dirs{t.Root(u"/r")};
  size_t nextToFill = 0;
  size_t left = 0;
  for (int i = 0; i < 400; ++i) {
    PMFT_RECORD parent;
    if (siblingsTogether) {
      // Each folder in turn gets a few entries in a row (or none).
      while (left == 0 && nextToFill < dirs.size()) {
        left = rng() % 12;
        ++nextToFill;
      }
      if (left == 0) left = 1;
      --left;
      parent = dirs[nextToFill - 1];
    } else {
      parent = dirs[rng() % dirs.size()];
    }
    const bool folder = !m.hasFiles || rng() % 3 == 0;
    const std::u16string name = (folder ? u"d" : u"f") + quarnel::platform::Utf8ToUtf16(std::to_string(i));
    PMFT_RECORD p = folder ? t.Dir(parent, name) : t.File(parent, name, rng() % 100000, rng() % 100000);
    if (folder) {
      dirs.push_back(p);
      p->FileSize = rng() % 1000;
      p->AllocSize = rng() % 1000;
      if (!m.hasFiles) {
        TFOLDER_TOTALS& f = t->Store().EnsureFolder(*p);
        f.SubFoldersNumFiles = int(rng() % 50);
        f.SubFoldersNumDirs = int(rng() % 50);
      }
    }
    p->ModifiedDate = double(rng() % 100000);
    p->Filtered = rng() % 5 == 0;
    p->Deleted = rng() % 10 == 0;
    p->DoNotCountFlag = rng() % 10 == 0;
  }
}

// One line per record with every roll-up value, keyed by path: two results that should be
// the same tree compare equal as maps.
inline std::map<std::u16string, std::string> Listing(TNTFS_FILES& r) {
  std::map<std::u16string, std::string> out;
  for (PMFT_RECORD p : r.FFileList) {
    if (!p) continue;
    std::string v = std::to_string(p->FileSize) + " " + std::to_string(p->AllocSize) + " " +
                    std::to_string(p->ThisFolderNumFiles()) + " " + std::to_string(p->ThisFolderNumDirs()) +
                    " " + std::to_string(p->ThisFolderTotSize()) + " " +
                    std::to_string(p->ThisFolderTotSizeAlloc()) + " " +
                    std::to_string(p->SubFoldersNumFiles()) + " " + std::to_string(p->SubFoldersNumDirs()) +
                    " " + std::to_string(p->SubFoldersTotSize) + " " +
                    std::to_string(p->SubFoldersTotSizeAlloc) + " " + std::to_string(p->ModifiedDate) + " " +
                    std::to_string(p->Children().size()) + (p->IsFolder() ? " d" : " f");
    out[GetRecordPath(*p)] = v;
  }
  return out;
}

// Runs body on a thread with a small stack, so that code recursing once per tree level
// overflows on a deep tree instead of passing by luck.
inline void OnSmallStack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  auto call = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  pthread_create(&t, &attr, call, const_cast<std::function<void()>*>(&body));
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace quarnel::engine::test
