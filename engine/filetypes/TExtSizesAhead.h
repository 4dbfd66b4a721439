#pragma once
// The file-type statistics counted on a thread of their own while the caller does other work
// over the same finished records (the window numbers the names meanwhile), then handed over
// for exactly the readers they were counted for.

#include <future>
#include <optional>
#include <vector>

#include "engine/filetypes/TExtSizes.h"

namespace quarnel::engine {

class TExtSizesAhead {
public:
  TExtSizesAhead() = default;
  TExtSizesAhead(const TExtSizesAhead&) = delete;
  TExtSizesAhead& operator=(const TExtSizesAhead&) = delete;
  ~TExtSizesAhead() { Clear(); }

  // Starts counting every record of readers, unfiltered; an earlier count is dropped. The
  // records must not change, nor go, until Wait or Clear returns.
  void Start(std::vector<const TNTFS_FILES*> readers);
  // Waits for the count; one that failed is dropped. The records are free again after.
  void Wait();
  // The count (waited for) when it was made for the same readers in the same order; nullopt
  // otherwise, and when none was started. Either way nothing is held after.
  std::optional<TExtSizes> Take(const std::vector<const TNTFS_FILES*>& readers);
  // Waits for a running count and drops it without a word.
  void Clear();

private:
  std::vector<const TNTFS_FILES*> FReaders;
  std::future<TExtSizes> FCounting;
  std::optional<TExtSizes> FCounted;
};

}  // namespace quarnel::engine
