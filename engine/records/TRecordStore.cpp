#include "engine/records/TRecordStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace quarnel::engine {

namespace {
constexpr size_t kRecordChunk = 4096;
constexpr size_t kNameChunk = 128 * 1024;  // units
constexpr size_t kFolderChunk = 1024;
constexpr size_t kChildChunk = 4096;
}  // namespace

void TRecordStore::TFree::operator()(void* p) const { std::free(p); }

template <typename T>
T* TRecordStore::TChunks<T>::Take(size_t n, size_t chunk) {
  if (chunks.empty() || used + n > sizes.back()) {
    const size_t size = std::max(n, chunk);
    // Every T here is an implicit-lifetime type whose zero bytes are its empty value.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    std::unique_ptr<T[], TFree> block(static_cast<T*>(std::calloc(size, sizeof(T))));
    if (!block) throw std::bad_alloc();
    chunks.reserve(chunks.size() + 1);
    sizes.reserve(sizes.size() + 1);
    chunks.push_back(std::move(block));
    sizes.push_back(size);
    used = 0;
  }
  T* p = chunks.back().get() + used;
  used += n;
  return p;
}

template <typename T>
size_t TRecordStore::TChunks<T>::Bytes() const {
  size_t total = 0;
  for (size_t s : sizes) total += s * sizeof(T);
  return total;
}

PMFT_RECORD TRecordStore::NewRecord() {
  ++FRecordCount;
  return FRecords.Take(1, kRecordChunk);
}

const char16_t* TRecordStore::StoreName(std::u16string_view name) {
  if (name.empty()) return nullptr;
  char16_t* p = FNames.Take(name.size() + 1, kNameChunk);
  std::memcpy(p, name.data(), name.size() * sizeof(char16_t));
  p[name.size()] = 0;
  return p;
}

void TRecordStore::SetName(TMFT_RECORD& rec, std::u16string_view name) {
  if (name.size() > 0xFFFF) name = name.substr(0, 0xFFFF);
  rec.Filename = StoreName(name);
  rec.FilenameLen = static_cast<uint16_t>(name.size());
}

TFOLDER_TOTALS& TRecordStore::EnsureFolder(TMFT_RECORD& rec) {
  if (!rec.Folder) rec.Folder = FFolders.Take(1, kFolderChunk);
  return *rec.Folder;
}

PMFT_RECORD* TRecordStore::CopyChildList(std::span<PMFT_RECORD const> children) {
  if (children.empty()) return nullptr;
  PMFT_RECORD* p = FChildLists.Take(children.size(), kChildChunk);
  std::copy(children.begin(), children.end(), p);
  return p;
}

void TRecordStore::Clear() {
  FRecords = {};
  FNames = {};
  FFolders = {};
  FChildLists = {};
  FRecordCount = 0;
}

size_t TRecordStore::BytesReserved() const {
  return FRecords.Bytes() + FNames.Bytes() + FFolders.Bytes() + FChildLists.Bytes();
}

}  // namespace quarnel::engine
