#pragma once
// Records as the master-file-table decoder builds them, before the assembly stores what
// they contribute in the reader's arena. Owned by the thread that decodes (the decoding
// thread, or the scan thread for deferred records and the constructor).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

// A decoded record or a hard-link copy: the record's fields with its name held apart
// (Rec.Filename stays unset until the record is stored).
struct TMFT_DECODED {
  TMFT_RECORD Rec;
  uint64_t BaseFileRec = 0;  // the base file reference of an extension record, else 0
  std::u16string Name;
  // Name as a parse thread already keeps it in one of the reader's stores (StoredLength
  // units; Name is then left empty), or nil.
  const char16_t* StoredName = nullptr;
  size_t StoredLength = 0;

  std::u16string_view NameView() const {
    return StoredName ? std::u16string_view(StoredName, StoredLength) : std::u16string_view(Name);
  }

  // Empties the record and keeps the name's buffer for the next one. Cleared with plain
  // stores: a single clear of the whole record becomes a string instruction whose start-up
  // costs more than the clearing, and this runs once per record read.
  void Clear() {
    static_assert(std::is_trivially_copyable_v<TMFT_RECORD>);
    auto* p = reinterpret_cast<unsigned char*>(&Rec);
    constexpr size_t n = sizeof(TMFT_RECORD);
    std::memset(p, 0, n < 64 ? n : 64);
    if constexpr (n > 64) std::memset(p + 64, 0, n - 64 < 64 ? n - 64 : 64);
    if constexpr (n > 128) std::memset(p + 128, 0, n - 128);
    BaseFileRec = 0;
    Name.clear();
    StoredName = nullptr;
    StoredLength = 0;
  }
};

// The decoder's working record: what a stored record does not keep.
struct TMFT_WORKRECORD : TMFT_DECODED {
  int32_t NumDataRuns = 0;          // runs of the last non-resident $DATA attribute
  uint64_t TotDataRunClusters = 0;  // its clusters on disk (Rec keeps a 32-bit copy)
  std::vector<TDATA_RUN> DataRuns;  // filled only when asked (the $MFT and small system files)
  std::vector<TATTRIB_RECORD> AttribList;
  uint64_t DataInitializedSize = 0;  // unnamed non-resident $DATA, first piece: bytes of valid data
  std::u16string NameScratch;        // the decoder's buffer for the name being read
  bool SizesSeen = false;            // some $DATA attribute gave a size (an extension shares it)

  void Clear() {
    TMFT_DECODED::Clear();
    NumDataRuns = 0;
    TotDataRunClusters = 0;
    DataRuns.clear();
    AttribList.clear();
    DataInitializedSize = 0;
    SizesSeen = false;
  }
};

// The extra names (hard links) found while decoding one record: each copy carries the
// record's fields, its own parent in Rec.ParentRec and its own name. A name is listed once
// per (parent, name).
using THardLinkList = std::vector<TMFT_DECODED>;

}  // namespace quarnel::engine
