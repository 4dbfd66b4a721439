/*
 * Opens a TNTFS_FILES reader over an image or dump held in memory, choosing the descriptor's path
 * by the source kind, so that tests run the real reader without touching a disk.
 */
#pragma once
// A volume or dump reader over image bytes held in memory.

#include <memory>
#include <vector>

#include "engine/TNTFS_FILES.h"
#include "platform/volume/TMemoryVolume.h"

namespace quarnel::test {

inline std::unique_ptr<engine::TNTFS_FILES> OpenInMemory(
    std::vector<uint8_t> bytes, engine::TSourceKind kind = engine::TSourceKind::Volume, bool byNumber = false,
    platform::TMemoryVolume** volume = nullptr) {
  engine::TSourceDescriptor d;
  d.Kind = kind;
  d.Path = kind == engine::TSourceKind::Dump ? "/images/vol.mft" : "/images/vol.img";
  d.ForceRecordRead = byNumber;
  auto v = std::make_unique<platform::TMemoryVolume>(std::move(bytes), d.Path);
  // The raw pointer has to be taken before the move below empties v; it owns nothing and serves to
  // set read failures after opening.
  if (volume) *volume = v.get();
  return std::make_unique<engine::TNTFS_FILES>(d, std::move(v));
}

}  // namespace quarnel::test
