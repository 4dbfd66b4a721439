#pragma once
// A fixed-size array of zero-initialised elements in a TZeroedBlock: creating a large one
// costs no clearing, and pages that are never written take no memory. T must be valid as
// all-zero bytes (numbers, pointers).

#include <cstddef>
#include <type_traits>

#include "platform/memory/ZeroedBlock.h"

namespace quarnel::platform {

template <typename T>
class TZeroedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
  TZeroedArray() = default;
  explicit TZeroedArray(size_t n) : FBlock(n * sizeof(T)), FSize(n) {}

  size_t size() const { return FSize; }
  T* data() { return static_cast<T*>(FBlock.Data()); }
  const T* data() const { return static_cast<const T*>(FBlock.Data()); }
  T& operator[](size_t i) { return static_cast<T*>(FBlock.Data())[i]; }
  const T& operator[](size_t i) const { return static_cast<const T*>(FBlock.Data())[i]; }
  // See TZeroedBlock::DropPages.
  void DropPages() { FBlock.DropPages(); }

private:
  TZeroedBlock FBlock;
  size_t FSize = 0;
};

}  // namespace quarnel::platform
