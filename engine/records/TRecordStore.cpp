/*
 * Four chunk lists, for records, names, folder totals and child lists, hand out memory by moving a
 * cursor through their last chunk. When a request does not fit, a new chunk is added and the
 * cursor restarts there, so earlier chunks stay where they are and their unused tails are left
 * behind. Single items are never given back; Clear drops all four lists at once.
 */
#include "engine/records/TRecordStore.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace quarnel::engine {

namespace {
constexpr size_t kNameChunk = 8 * 1024;  // units in the first chunk
constexpr size_t kFolderChunk = 1024;
constexpr size_t kChildChunk = 4096;
constexpr size_t kMaxChunkBytes = size_t(32) << 20;  // chunks double up to this
}  // namespace

template <typename T>
void TRecordStore::TChunks<T>::Grow(size_t n, size_t chunk) {
  // Doubling follows the last chunk only and stops at the bound: for 128-byte records that is
  // 262144 per chunk. A larger n still gets a chunk that holds it whole.
  const size_t grown = chunks.empty() ? chunk : std::min(2 * Capacity(), kMaxChunkBytes / sizeof(T));
  chunks.emplace_back(std::max({n, chunk, grown}) * sizeof(T));
  used = 0;
}
// Records are taken inline by every reader.
template void TRecordStore::TChunks<TMFT_RECORD>::Grow(size_t, size_t);

template <typename T>
size_t TRecordStore::TChunks<T>::Bytes() const {
  size_t total = 0;
  for (const platform::TZeroedBlock& c : chunks) total += c.Size();
  return total;
}

template <typename T>
std::span<std::byte> TRecordStore::TChunks<T>::Reserve(size_t n, size_t chunk) {
  // An empty span means the last chunk already has the room, and the items then start at its
  // cursor, not at a chunk's beginning.
  if (!chunks.empty() && used + n <= Capacity()) return {};
  chunks.emplace_back(std::max(n, chunk) * sizeof(T));
  used = 0;
  return chunks.back().Pages();
}

std::span<std::byte> TRecordStore::ReserveRecords(size_t n) { return FRecords.Reserve(n, kRecordChunk); }

std::span<std::byte> TRecordStore::ReserveNames(size_t n) { return FNames.Reserve(n, kNameChunk); }

const char16_t* TRecordStore::StoreName(std::u16string_view name) {
  if (name.empty()) return nullptr;
  char16_t* p = FNames.Take(name.size() + 1, kNameChunk);
  std::memcpy(p, name.data(), name.size() * sizeof(char16_t));
  p[name.size()] = 0;
  return p;
}

void TRecordStore::SetName(TMFT_RECORD& rec, std::u16string_view name) {
  // FilenameLen has 16 bits: a length of 65536 would wrap to 0.
  if (name.size() > 0xFFFF) name = name.substr(0, 0xFFFF);
  rec.Filename = StoreName(name);
  rec.FilenameLen = static_cast<uint16_t>(name.size());
}

TFOLDER_TOTALS& TRecordStore::EnsureFolder(TMFT_RECORD& rec) {
  if (!rec.Folder) rec.Folder = FFolders.Take(1, kFolderChunk);
  return *rec.Folder;
}

TFOLDER_TOTALS* TRecordStore::NewFolders(size_t n) { return FFolders.Take(n, kFolderChunk); }

PMFT_RECORD* TRecordStore::CopyChildList(std::span<PMFT_RECORD const> children) {
  if (children.empty()) return nullptr;
  PMFT_RECORD* p = FChildLists.Take(children.size(), kChildChunk);
  std::copy(children.begin(), children.end(), p);
  return p;
}

void TRecordStore::Clear() {
  // Assigning an empty list also resets its cursor, so the next Take starts a first chunk.
  FRecords = {};
  FNames = {};
  FFolders = {};
  FChildLists = {};
  FRecordCount = 0;
}

void TRecordStore::DropPages() {
  FRecords.DropPages();
  FNames.DropPages();
  FFolders.DropPages();
  FChildLists.DropPages();
}

size_t TRecordStore::BytesReserved() const {
  return FRecords.Bytes() + FNames.Bytes() + FFolders.Bytes() + FChildLists.Bytes();
}

}  // namespace quarnel::engine
