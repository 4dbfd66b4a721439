/*
 * Runs one count at a time on an async task. Start, Take and Clear all pass through Wait before
 * they touch FReaders or FCounted.
 */
#include "engine/filetypes/TExtSizesAhead.h"

#include <utility>

namespace quarnel::engine {

void TExtSizesAhead::Start(std::vector<const TNTFS_FILES*> readers) {
  Clear();
  FReaders = std::move(readers);
  FCounting = std::async(std::launch::async, [readers = FReaders] {
    TExtSizes sizes;
    sizes.Build(readers, nullptr);
    return sizes;
  });
}

void TExtSizesAhead::Wait() {
  // get() leaves the future invalid, so a second Wait returns here and keeps FCounted.
  if (!FCounting.valid()) return;
  try {
    FCounted = FCounting.get();
  } catch (...) {
    // Dropped: whoever needs the statistics counts them again and meets the error there.
    FCounted.reset();
  }
}

std::optional<TExtSizes> TExtSizesAhead::Take(const std::vector<const TNTFS_FILES*>& readers) {
  Wait();
  std::optional<TExtSizes> counted;
  if (FCounted && readers == FReaders) counted = std::move(FCounted);
  // An optional that was moved from still holds a value.
  FCounted.reset();
  FReaders.clear();
  return counted;
}

void TExtSizesAhead::Clear() {
  Wait();
  FCounted.reset();
  FReaders.clear();
}

}  // namespace quarnel::engine
