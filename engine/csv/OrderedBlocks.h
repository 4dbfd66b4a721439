#pragma once
// An export's rows formatted in blocks on several threads and written to one file in block
// order, with a bounded number of finished blocks waiting, so a million rows are neither
// formatted on one core nor held in memory whole. The calling thread writes (and formats a
// block itself whenever no thread has taken the next one), so it finishes also without any
// thread to spare.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/TOutputFile.h"

namespace quarnel::engine::csv {

struct TRowBlock {
  std::string Bytes;
  int64_t Rows = 0;
  // Where each row ends in Bytes; kept only when the export has a row limit.
  std::vector<size_t> RowEnds;
};

// format(block, worker, out) appends block's rows to the empty out; worker, below workers,
// names the thread's own state (one thread at a time per worker). Blocks go to file in order
// until limit rows have been written (0 or less: all). Returns the rows written; error gets
// the first failure (of the file, or of a format call that threw) and then nothing more is
// written.
int64_t WriteBlocksInOrder(platform::TOutputFile& file, size_t blocks, size_t workers, int64_t limit,
                           const std::function<void(size_t, size_t, TRowBlock&)>& format, std::string& error);

}  // namespace quarnel::engine::csv
