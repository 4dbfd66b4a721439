#pragma once
// Arena that owns records, their names and folder totals. Addresses are stable for the
// store's life; nothing is freed before the store is. One per reader (and one for the
// main window's file-group records). Not thread-safe: one writer at a time.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/records/TMFT_RECORD.h"
#include "platform/memory/ZeroedBlock.h"

namespace quarnel::engine {

class TRecordStore {
public:
  TRecordStore() = default;
  TRecordStore(const TRecordStore&) = delete;
  TRecordStore& operator=(const TRecordStore&) = delete;

  // A zero-filled record.
  PMFT_RECORD NewRecord() {
    ++FRecordCount;
    return FRecords.Take(1, kRecordChunk);
  }
  // Makes room for n more records in one chunk (a reader that knows its record count), and
  // returns that chunk's pages when it has its own (see platform::TZeroedBlock::Populate):
  // the records are then taken from its start, in order.
  std::span<std::byte> ReserveRecords(size_t n);
  // The same for names of n units in all (terminating 0s included): they are then stored
  // from the chunk's start, in order.
  std::span<std::byte> ReserveNames(size_t n);
  // Copies the name with a terminating 0; the empty name gives nullptr.
  const char16_t* StoreName(std::u16string_view name);
  // Sets rec's name (cut to 65535 units).
  void SetName(TMFT_RECORD& rec, std::u16string_view name);
  // rec->Folder, created zero-filled when missing.
  TFOLDER_TOTALS& EnsureFolder(TMFT_RECORD& rec);
  // n zero-filled folder totals in a row, for a pass that hands them out on threads.
  TFOLDER_TOTALS* NewFolders(size_t n);
  // A private copy of a child list.
  PMFT_RECORD* CopyChildList(std::span<PMFT_RECORD const> children);

  // Drops everything (records, names, totals); earlier addresses become invalid.
  void Clear();
  // Gives the large chunks' pages back ahead of Clear or the end of the store, which then
  // cost little: stores about to go can so be emptied side by side. Large chunks read as
  // zero afterwards.
  void DropPages();

  size_t RecordCount() const { return FRecordCount; }
  // Bytes reserved by the arenas (for memory reports).
  size_t BytesReserved() const;

private:
  // Zero-filled chunks that grow with the store (up to a bound), so a small result stays
  // small and a large one takes a few large chunks. The types are all-zero when default.
  template <typename T>
  struct TChunks {
    std::vector<platform::TZeroedBlock> chunks;
    size_t used = 0;  // in the last chunk
    size_t Capacity() const { return chunks.empty() ? 0 : chunks.back().Size() / sizeof(T); }
    // Inline, since a table read takes a record for every record it reads: n more in the
    // last chunk, or in a new one where they do not fit.
    T* Take(size_t n, size_t chunk) {
      static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
      if (chunks.empty() || used + n > Capacity()) Grow(n, chunk);
      T* p = static_cast<T*>(chunks.back().Data()) + used;
      used += n;
      return p;
    }
    void Grow(size_t n, size_t chunk);
    // Room for n more in a chunk of their own unless the last one has it; that chunk's pages.
    std::span<std::byte> Reserve(size_t n, size_t chunk);
    size_t Bytes() const;
    void DropPages() {
      for (platform::TZeroedBlock& c : chunks) c.DropPages();
    }
  };

  // Records in the first chunk; later ones double. Small, as a store often keeps a few (the
  // window's file groups) and a large one reserves its records at once.
  static constexpr size_t kRecordChunk = 256;
  TChunks<TMFT_RECORD> FRecords;
  TChunks<char16_t> FNames;
  TChunks<TFOLDER_TOTALS> FFolders;
  TChunks<PMFT_RECORD> FChildLists;
  size_t FRecordCount = 0;
};

}  // namespace quarnel::engine
