// Feeds arbitrary bytes to the FILE record decoder and the assembly behind it: nothing may
// read outside the record, and whatever decodes must be storable.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/TNTFS_FILES.h"

using namespace quarnel::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<TNTFS_FILES> reader = [] {
    auto r = TNTFS_FILES::CreateSlow(u"/nonexistent-quarnel-fuzz");
    r->FVolData.BytesPerCluster = 4096;
    r->FVolData.BytesPerFileRecordSegment = 1024;
    return r;
  }();
  static unsigned runs = 0;
  if (runs++ % 4096 == 0) {
    reader->InitializeDirList();
    reader->PrepareMFTLists(4096);
  }
  // The first two bytes pick the record number and the size: 1024 or 4096 bytes, so both
  // fixup lengths are covered; the record is the rest, cut or zero-padded to that size.
  if (size < 2) return 0;
  const uint64_t recNo = data[0] * 16u;
  const size_t recordSize = (data[1] & 1) ? 4096 : 1024;
  reader->FVolData.BytesPerFileRecordSegment = uint32_t(recordSize);
  std::vector<uint8_t> raw(recordSize);
  std::memcpy(raw.data(), data + 2, std::min(size - 2, recordSize));
  TMFT_WORKRECORD work;
  THardLinkList links;
  const bool fixedUp = data[1] & 2, deferred = data[1] & 4;
  if (reader->DecodeMFTRecord(raw, work, recNo, links, (data[1] & 8) != 0, fixedUp, deferred)) {
    bool slotTaken = false;
    reader->AddMFTRecord(work, false, slotTaken);
    for (TMFT_DECODED& copy : links) reader->AddMFTRecord(copy, true, slotTaken);
  }
  if (runs % 512 == 0) {
    reader->ProcessOutOfSequenceRecords();
    reader->RemoveOrphans();
  }
  return 0;
}
