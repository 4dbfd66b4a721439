#include "engine/records/RecordOps.h"

#include <algorithm>
#include <vector>

namespace quarnel::engine {

void CopyMFTRecord(const TMFT_RECORD& src, TMFT_RECORD& dst, TRecordStore& dstStore) {
  TFOLDER_TOTALS* dstFolder = dst.Folder;
  dst = src;
  dst.Folder = dstFolder;
  if (src.Folder) {
    TFOLDER_TOTALS& f = dstStore.EnsureFolder(dst);
    f = *src.Folder;
    f.ChildData = dstStore.CopyChildList(src.Children());
  } else if (dst.Folder) {
    *dst.Folder = TFOLDER_TOTALS{};
    dst.Folder = nullptr;
  }
}

void ReleaseDupFiles(TMFT_RECORD& rec) {
  PDUPFILES group = rec.DupFiles;
  if (!group) return;
  rec.DupFiles = nullptr;
  if (group->dupcount > 0) {
    --group->dupcount;
  } else {
    delete group;
  }
}

void FreeMFTRecord(TMFT_RECORD& rec) {
  rec.Filename = nullptr;
  rec.FilenameLen = 0;
  rec.Folder = nullptr;
  ReleaseDupFiles(rec);
}

namespace {

constexpr size_t kMaxDepth = 1 << 20;

const TMFT_RECORD& RootOf(const TMFT_RECORD& rec) {
  const TMFT_RECORD* r = &rec;
  for (size_t depth = 0; r->ParentMFTRec && depth < kMaxDepth; ++depth) r = r->ParentMFTRec;
  return *r;
}

bool IsDriveName(std::u16string_view n) {
  return n.size() == 2 && n[1] == u':' && ((n[0] | 0x20) >= u'a' && (n[0] | 0x20) <= u'z');
}

}  // namespace

char16_t PathSeparatorOf(const TMFT_RECORD& rec) {
  const auto root = RootOf(rec).Name();
  const bool windows = (root.size() >= 2 && root[1] == u':' && IsDriveName(root.substr(0, 2))) ||
                       root.starts_with(u"\\\\");
  return windows ? u'\\' : u'/';
}

std::u16string BuildRecordPath(const TMFT_RECORD& rec, bool OmitName, bool TrailingBackslash) {
  const char16_t sep = PathSeparatorOf(rec);
  const TMFT_RECORD* chain[64];
  std::vector<const TMFT_RECORD*> deep;  // only for trees deeper than 64 levels
  size_t depth = 0;
  // The cap keeps a corrupt parent cycle from looping forever.
  for (const TMFT_RECORD* r = rec.ParentMFTRec; r && depth < kMaxDepth; r = r->ParentMFTRec) {
    if (depth < 64) {
      chain[depth] = r;
    } else {
      if (deep.empty()) deep.assign(chain, chain + 64);
      deep.push_back(r);
    }
    ++depth;
  }
  auto at = [&](size_t i) { return deep.empty() ? chain[i] : deep[i]; };

  std::u16string path;
  auto appendSep = [&] {
    if (path.empty() || path.back() != sep) path.push_back(sep);
  };
  for (size_t i = depth; i-- > 0;) {
    path += at(i)->Name();
    appendSep();
  }
  if (depth == 0) {
    // A root's path is its name; a bare drive gets its separator.
    path = rec.Name();
    if (IsDriveName(path)) path.push_back(sep);
    return path;
  }
  if (!OmitName) {
    path += rec.Name();
    if (TrailingBackslash && rec.IsFolder()) appendSep();
  }
  return path;
}

std::u16string GetRecordPath(const TMFT_RECORD& rec) { return BuildRecordPath(rec, false, false); }

}  // namespace quarnel::engine
