// The read of a reader made over a folder of another reader: a copy of what that folder's
// last roll-up listed below it (records then filtered out or deleted are not copied).

#include <vector>

#include "engine/TNTFS_FILES.h"
#include "engine/records/TReadState.h"
#include "platform/DebugLog.h"

namespace quarnel::engine {

void TNTFS_FILES::DoLoadFromMFTSource() {
  const PMFT_RECORD source = FMFTSource;
  PMFT_RECORD root = FStore.NewRecord();
  root->RecNo = 5;
  if (FSource.size() > 1 && (FSource.back() == u'\\' || FSource.back() == u'/')) FSource.pop_back();
  FStore.SetName(*root, FSource);
  root->FileRecFlags = 2;
  AddFileRec(root);
  AddDirRec(root);
  root->ModifiedDate = source->ModifiedDate;
  platform::DebugLog("DoLoadFromMFTSource");
  CopyChildren(root, source);
}

// Depth-first in list order, as a recursive copy would add them, but with an explicit stack:
// a walked tree may be deeper than any thread stack allows.
void TNTFS_FILES::CopyChildren(PMFT_RECORD d, PMFT_RECORD t) {
  struct TLevel {
    PMFT_RECORD dest;
    const TMFT_RECORD* from;
    uint32_t next;
  };
  std::vector<TLevel> levels{{d, t, 0}};
  while (!levels.empty()) {
    if (Cancelled()) return;
    TLevel& level = levels.back();
    const auto kids = level.from->Children();
    if (level.next >= kids.size()) {
      levels.pop_back();
      continue;
    }
    const TMFT_RECORD* c = kids[level.next++];
    if (!c) continue;
    PMFT_RECORD n = FStore.NewRecord();
    n->RecNo = c->RecNo;
    n->ParentRec = c->ParentRec;
    n->FromExtension = c->FromExtension;
    n->FileRecFlags = c->FileRecFlags;
    n->DOSAttrib = c->DOSAttrib;
    n->FileFlags = c->FileFlags;
    n->ReadState = c->ReadState;
    FStore.SetName(*n, c->Name());
    n->FileSize = c->FileSize;
    n->AllocSize = c->AllocSize;
    n->ModifiedDate = c->ModifiedDate;
    n->LastAccessDate = c->LastAccessDate;
    n->CreatedDate = c->CreatedDate;
    n->DoNotCountFlag = c->DoNotCountFlag;
    n->TotDataRunClusters = c->TotDataRunClusters;
    n->ParentMFTRec = level.dest;
    AddFileRec(n);
    if (n->ReadState & kReadReasonMask) FUnreadFolders.push_back(n);
    if (n->IsFolder()) {
      AddDirRec(n);
      // level is invalid once the stack grows.
      levels.push_back({n, c, 0});
    }
  }
}

}  // namespace quarnel::engine
