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

namespace {

char16_t SeparatorForRoot(std::u16string_view root) {
  const bool windows =
      (root.size() >= 2 && root[1] == u':' && IsDriveName(root.substr(0, 2))) || root.starts_with(u"\\\\");
  return windows ? u'\\' : u'/';
}

}  // namespace

char16_t PathSeparatorOf(const TMFT_RECORD& rec) { return SeparatorForRoot(RootOf(rec).Name()); }

char16_t BuildRecordPathInto(const TMFT_RECORD& rec, bool OmitName, bool TrailingBackslash,
                             std::u16string& out) {
  out.clear();
  if (!rec.ParentMFTRec) {
    // A root's path is its name; a bare drive gets its separator.
    const char16_t sep = SeparatorForRoot(rec.Name());
    out.append(rec.Name());
    if (IsDriveName(out)) out.push_back(sep);
    return sep;
  }
  // Sized first and filled from the end, so that no chain of ancestors is kept. The cap
  // keeps a corrupt parent cycle from looping forever; the last ancestor reached stands
  // for the root.
  size_t depth = 0;
  const TMFT_RECORD* top = nullptr;
  for (const TMFT_RECORD* r = rec.ParentMFTRec; r && depth < kMaxDepth; r = r->ParentMFTRec) {
    top = r;
    ++depth;
  }
  const char16_t sep = SeparatorForRoot(top->Name());
  // Every ancestor is followed by a separator unless the path already ends in one: after
  // a name that ends in it ("/") or is empty (the top one alone adds it even then).
  auto sepAfter = [sep](std::u16string_view name, bool isTop) {
    return name.empty() ? isTop : name.back() != sep;
  };
  const std::u16string_view own = OmitName ? std::u16string_view() : rec.Name();
  const bool trailing = !OmitName && TrailingBackslash && rec.IsFolder() && !own.empty() && own.back() != sep;
  size_t length = own.size() + (trailing ? 1 : 0);
  const TMFT_RECORD* r = rec.ParentMFTRec;
  for (size_t i = 0; i < depth; ++i, r = r->ParentMFTRec) {
    length += r->Name().size() + (sepAfter(r->Name(), i + 1 == depth) ? 1 : 0);
  }
  out.resize(length);
  size_t pos = length;
  if (trailing) out[--pos] = sep;
  pos -= own.size();
  std::copy(own.begin(), own.end(), out.begin() + pos);
  r = rec.ParentMFTRec;
  for (size_t i = 0; i < depth; ++i, r = r->ParentMFTRec) {
    const std::u16string_view name = r->Name();
    if (sepAfter(name, i + 1 == depth)) out[--pos] = sep;
    pos -= name.size();
    std::copy(name.begin(), name.end(), out.begin() + pos);
  }
  return sep;
}

std::u16string BuildRecordPath(const TMFT_RECORD& rec, bool OmitName, bool TrailingBackslash) {
  std::u16string path;
  BuildRecordPathInto(rec, OmitName, TrailingBackslash, path);
  return path;
}

std::u16string GetRecordPath(const TMFT_RECORD& rec) { return BuildRecordPath(rec, false, false); }

}  // namespace quarnel::engine
