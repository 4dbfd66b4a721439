#include "engine/csv/OrderedBlocks.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/thread/ParallelFor.h"

namespace quarnel::engine::csv {

namespace {

class TBlockPipe {
public:
  TBlockPipe(platform::TOutputFile& file, size_t blocks, size_t workers, int64_t limit,
             const std::function<void(size_t, size_t, TRowBlock&)>& format)
      : FFile(file),
        FFormat(format),
        FLimit(limit),
        FSlots(blocks),
        FReady(blocks, false),
        FWindow(std::max<size_t>(2, 3 * workers)) {}

  // A thread's part: blocks in order as they are free to take, until none is left, the
  // writing stopped, or too many finished ones wait for the writer.
  void Work(size_t worker) {
    // A part run in line on the writer's own thread, ahead of it (no thread to be had), would
    // wait for itself: the writer formats what is left.
    if (std::this_thread::get_id() == FWriter) return;
    for (;;) {
      size_t block;
      {
        std::unique_lock lock(FCrit);
        FRoom.wait(lock, [&] { return FStop || FNext >= FSlots.size() || FNext < FWritten + FWindow; });
        if (FStop || FNext >= FSlots.size()) return;
        block = FNext++;
      }
      TRowBlock out;
      out.Bytes = TakeSpare();
      if (!Format(block, worker, out)) return;
      bool wanted;
      {
        std::lock_guard lock(FCrit);
        FSlots[block] = std::move(out);
        FReady[block] = true;
        wanted = FWaitingFor == block;
      }
      if (wanted) FDone.notify_one();
    }
  }

  // The calling thread's part: every block to the file, in order.
  int64_t Write(std::string& error) {
    int64_t rows = 0;
    try {
      WriteBlocks(rows);
    } catch (const std::exception& e) {
      Fail(e.what());
    } catch (...) {
      Fail("unknown exception");
    }
    Stop();
    std::lock_guard lock(FCrit);
    if (!FFailure.empty()) error = FFailure;
    return rows;
  }

  void Stop() {
    {
      std::lock_guard lock(FCrit);
      FStop = true;
    }
    FRoom.notify_all();
  }

private:
  void WriteBlocks(int64_t& rows) {
    for (size_t i = 0; i < FSlots.size(); ++i) {
      TRowBlock block;
      bool mine = false;
      {
        std::unique_lock lock(FCrit);
        if (FNext == i) {
          ++FNext;
          mine = true;
        } else {
          FWaitingFor = i;
          FDone.wait(lock, [&] { return FReady[i] || FFailed; });
          FWaitingFor = SIZE_MAX;
          if (!FReady[i]) break;
          block = std::move(FSlots[i]);
        }
      }
      if (mine) {
        block.Bytes = TakeSpare();
        if (!Format(i, 0, block)) break;
      }
      size_t bytes = block.Bytes.size();
      int64_t taken = block.Rows;
      if (FLimit > 0 && rows + taken >= FLimit) {
        taken = FLimit - rows;
        if (taken <= 0)
          bytes = 0;
        else if (size_t(taken) <= block.RowEnds.size())
          bytes = block.RowEnds[size_t(taken - 1)];
      }
      FFile.Write(std::string_view(block.Bytes).substr(0, bytes));
      rows += taken;
      {
        std::lock_guard lock(FCrit);
        FWritten = i + 1;
        // Its buffer serves the next block: fresh pages for every block would cost more than
        // the formatting.
        block.Bytes.clear();
        FSpare.push_back(std::move(block.Bytes));
      }
      // One more block may be taken.
      FRoom.notify_one();
      if (!FFile.Ok() || (FLimit > 0 && rows >= FLimit)) break;
    }
  }

  std::string TakeSpare() {
    std::lock_guard lock(FCrit);
    if (FSpare.empty()) return {};
    std::string s = std::move(FSpare.back());
    FSpare.pop_back();
    return s;
  }

  bool Format(size_t block, size_t worker, TRowBlock& out) {
    try {
      FFormat(block, worker, out);
      return true;
    } catch (const std::exception& e) {
      Fail(e.what());
    } catch (...) {
      Fail("unknown exception");
    }
    return false;
  }

  void Fail(const std::string& why) {
    {
      std::lock_guard lock(FCrit);
      if (FFailure.empty()) FFailure = "Could not write " + FFile.Target() + ": " + why;
      FFailed = true;
      FStop = true;
    }
    FDone.notify_all();
    FRoom.notify_all();
  }

  platform::TOutputFile& FFile;
  const std::function<void(size_t, size_t, TRowBlock&)>& FFormat;
  const int64_t FLimit;
  std::mutex FCrit;
  std::condition_variable FRoom, FDone;
  std::vector<TRowBlock> FSlots;  // finished blocks waiting for the writer
  std::vector<bool> FReady;
  std::vector<std::string> FSpare;  // written blocks' buffers, emptied
  const size_t FWindow;             // most blocks taken ahead of the writer
  size_t FNext = 0;                 // the next block to take
  size_t FWritten = 0;              // blocks written
  size_t FWaitingFor = SIZE_MAX;    // the block the writer waits for
  bool FStop = false, FFailed = false;
  const std::thread::id FWriter = std::this_thread::get_id();
  std::string FFailure;
};

}  // namespace

int64_t WriteBlocksInOrder(platform::TOutputFile& file, size_t blocks, size_t workers, int64_t limit,
                           const std::function<void(size_t, size_t, TRowBlock&)>& format,
                           std::string& error) {
  workers = std::clamp<size_t>(workers, 1, std::max<size_t>(blocks, 1));
  TBlockPipe pipe(file, blocks, workers, limit, format);
  int64_t rows = 0;
  platform::ParallelFor(workers, workers, [&](size_t part, size_t, size_t) {
    if (part == 0)
      rows = pipe.Write(error);
    else
      pipe.Work(part);
  });
  if (error.empty() && !file.Ok()) error = file.Error();
  return rows;
}

}  // namespace quarnel::engine::csv
