#pragma once
// Arena that owns records, their names and folder totals. Addresses are stable for the
// store's life; nothing is freed before the store is. One per reader (and one for the
// main window's file-group records). Not thread-safe: one writer at a time.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

class TRecordStore {
public:
  TRecordStore() = default;
  TRecordStore(const TRecordStore&) = delete;
  TRecordStore& operator=(const TRecordStore&) = delete;

  // A zero-filled record.
  PMFT_RECORD NewRecord();
  // Copies the name with a terminating 0; the empty name gives nullptr.
  const char16_t* StoreName(std::u16string_view name);
  // Sets rec's name (cut to 65535 units).
  void SetName(TMFT_RECORD& rec, std::u16string_view name);
  // rec->Folder, created zero-filled when missing.
  TFOLDER_TOTALS& EnsureFolder(TMFT_RECORD& rec);
  // A private copy of a child list.
  PMFT_RECORD* CopyChildList(std::span<PMFT_RECORD const> children);

  // Drops everything (records, names, totals); earlier addresses become invalid.
  void Clear();

  size_t RecordCount() const { return FRecordCount; }
  // Bytes reserved by the arenas (for memory reports).
  size_t BytesReserved() const;

private:
  // Chunks come zeroed from calloc: fresh pages are zero already, so a chunk costs nothing
  // until used and its unused tail never becomes resident.
  struct TFree {
    void operator()(void* p) const;
  };
  template <typename T>
  struct TChunks {
    std::vector<std::unique_ptr<T[], TFree>> chunks;
    std::vector<size_t> sizes;
    size_t used = 0;  // in the last chunk
    T* Take(size_t n, size_t chunk);
    size_t Bytes() const;
  };

  TChunks<TMFT_RECORD> FRecords;
  TChunks<char16_t> FNames;
  TChunks<TFOLDER_TOTALS> FFolders;
  TChunks<PMFT_RECORD> FChildLists;
  size_t FRecordCount = 0;
};

}  // namespace quarnel::engine
