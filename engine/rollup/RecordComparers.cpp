#include "engine/rollup/RecordComparers.h"

#include <cmath>

#include "engine/UpcaseTable.h"

namespace quarnel::engine {

namespace {

// Compares instead of subtracting, because a difference of 64-bit sizes could wrap or lose its
// sign when cut to int.
template <typename T>
int Descending(T a, T b) {
  return a > b ? -1 : (a < b ? 1 : 0);
}

template <typename T>
int Ascending(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

int DatesDescending(TDateTime a, TDateTime b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return Descending(a, b);
}

// Nil entries after every record; two records go to order.
template <typename Order>
int NilsLast(const TMFT_RECORD* a, const TMFT_RECORD* b, Order order) {
  if (!a || !b) return !a ? (b ? 1 : 0) : -1;
  return order(*a, *b);
}

}  // namespace

int CompareFoldedNames(const TMFT_RECORD& a, const TMFT_RECORD& b) {
  const auto x = a.Name(), y = b.Name();
  const size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    // Units are widened to int before subtracting, so the sign is right for any pair.
    const int d = int(Upcase(x[i])) - int(Upcase(y[i]));
    if (d != 0) return d;
  }
  return Ascending(x.size(), y.size());
}

bool DuplicateDatesMatch(TDateTime a, TDateTime b) { return std::fabs(a - b) < kDuplicateDateTolerance; }

int CompareBySize(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    if (int d = Descending(a.SubFoldersTotSize, b.SubFoldersTotSize)) return d;
    return Ascending(a.SortNameIndex, b.SortNameIndex);
  });
}

int CompareByAttributes(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    if (int d = Descending(a.DOSAttrib, b.DOSAttrib)) return d;
    return Ascending(a.SortNameIndex, b.SortNameIndex);
  });
}

int CompareByAllocated(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    if (int d = Descending(a.SubFoldersTotSizeAlloc, b.SubFoldersTotSizeAlloc)) return d;
    return Ascending(a.SortNameIndex, b.SortNameIndex);
  });
}

int CompareByModified(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    if (int d = DatesDescending(a.ModifiedDate, b.ModifiedDate)) return d;
    return Ascending(a.SortNameIndex, b.SortNameIndex);
  });
}

int CompareByName(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    if (int d = CompareFoldedNames(a, b)) return d;
    return Ascending(a.SortNameIndex, b.SortNameIndex);
  });
}

int CompareForDuplicates(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    if (int d = CompareFoldedNames(a, b)) return d;
    if (int d = Descending(a.SubFoldersTotSize, b.SubFoldersTotSize)) return d;
    // Widened before adding, so two large 32-bit counts cannot overflow.
    const int64_t ka = int64_t(a.SubFoldersNumFiles()) + a.SubFoldersNumDirs();
    const int64_t kb = int64_t(b.SubFoldersNumFiles()) + b.SubFoldersNumDirs();
    if (int d = Descending(ka, kb)) return d;
    if (int d = DatesDescending(a.ModifiedDate, b.ModifiedDate)) return d;
    return Ascending(a.SortNameIndex, b.SortNameIndex);
  });
}

int CompareByDupCount(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    // True counts as greater than false, so grouped records lead. Past this line both pointers are
    // set or both are null, which is why testing a.DupFiles alone is enough.
    if (int d = Descending(a.DupFiles != nullptr, b.DupFiles != nullptr)) return d;
    if (a.DupFiles) {
      if (int d = Descending(a.DupFiles->dupcount, b.DupFiles->dupcount)) return d;
    }
    return Descending(a.SortNameIndex, b.SortNameIndex);
  });
}

int CompareByDupSize(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    if (int d = Descending(a.DupFiles != nullptr, b.DupFiles != nullptr)) return d;
    if (a.DupFiles) {
      // dupcount copies of up to 2^64 - 1 bytes each: the product needs 128 bits.
      auto space = [](const TMFT_RECORD& r) {
        // A negative dupcount becomes 0; cast straight to unsigned, -1 would count as 4294967295
        // copies.
        const int n = r.DupFiles->dupcount > 0 ? r.DupFiles->dupcount : 0;
        return static_cast<unsigned __int128>(static_cast<unsigned>(n)) * r.SubFoldersTotSize;
      };
      if (int d = Descending(space(a), space(b))) return d;
    }
    return Descending(a.SortNameIndex, b.SortNameIndex);
  });
}

int CompareBySortIndex(const TMFT_RECORD* pa, const TMFT_RECORD* pb) {
  return NilsLast(pa, pb, [](const TMFT_RECORD& a, const TMFT_RECORD& b) {
    return Ascending(a.SortNameIndex, b.SortNameIndex);
  });
}

}  // namespace quarnel::engine
