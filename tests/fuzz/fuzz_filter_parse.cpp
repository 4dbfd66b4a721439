// Any filter text parses and matches without a crash, a hang or a leak; a preset full-path
// flag is never cleared, and handing the path in gives the matcher's own answer.
//
// Input: one flag byte (bit 0 preset full-path, bit 1 size terms, bit 2 split into an
// include and an exclude at the second byte), then UTF-16 units, little-endian, so lone
// surrogates and every other unit can occur.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/filter/FilterFuncs.h"
#include "engine/records/RecordOps.h"
#include "engine/records/TRecordStore.h"

using namespace quarnel::engine;

namespace {

struct TTree {
  TRecordStore store;
  std::vector<PMFT_RECORD> records;

  PMFT_RECORD Add(std::u16string_view name, PMFT_RECORD parent, bool folder, uint64_t size) {
    PMFT_RECORD r = store.NewRecord();
    store.SetName(*r, name);
    r->ParentMFTRec = parent;
    r->FileRecFlags = folder ? 3 : 1;
    r->FileSize = r->SubFoldersTotSize = r->AllocSize = r->SubFoldersTotSizeAlloc = size;
    r->ModifiedDate = 45000.25;
    records.push_back(r);
    return r;
  }

  TTree() {
    PMFT_RECORD root = Add(u"/data", nullptr, true, 1 << 20);
    PMFT_RECORD docs = Add(u"Docs", root, true, 1 << 19);
    Add(u"Report.TXT", docs, false, 2048);
    Add(std::u16string(u"bad") + char16_t(0xDC80) + u"x.mp3", docs, false, 7);
    Add(u"", root, true, 0);
    PMFT_RECORD c = Add(u"C:", nullptr, true, 100);
    PMFT_RECORD users = Add(u"Users", c, true, 100);
    Add(u"a b.txt", users, false, 100);
  }
};

TTree& Tree() {
  static TTree tree;
  return tree;
}

void Check(const TFilters_AND& filters, bool fullPath, bool sizeTerms) {
  std::u16string path;
  for (PMFT_RECORD r : Tree().records) {
    const bool own = MatchFilter(*r, filters, fullPath, sizeTerms);
    const char16_t sep = BuildRecordPathInto(*r, false, true, path);
    if (own != MatchFilter(*r, filters, fullPath, sizeTerms, path, sep)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  std::u16string text;
  for (size_t i = 2; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  const bool preset = flags & 1;
  const bool sizeTerms = flags & 2;

  bool fullPath = preset;
  if (flags & 4) {
    const size_t cut = std::min<size_t>(data[1], text.size());
    TFilters_AND include, exclude;
    ParseFilterPair(std::u16string_view(text).substr(0, cut), std::u16string_view(text).substr(cut), include,
                    exclude, fullPath);
    if (preset && !fullPath) std::abort();
    Check(include, fullPath, sizeTerms);
    Check(exclude, fullPath, sizeTerms);
  } else {
    TFilters_AND filters;
    ParseFilter(text, filters, fullPath);
    if (preset && !fullPath) std::abort();
    Check(filters, fullPath, sizeTerms);
    Check(filters, !fullPath, !sizeTerms);
    FreeFilter(filters);
  }
  (void)NormalizeFilterSeparators(text);
  return 0;
}
