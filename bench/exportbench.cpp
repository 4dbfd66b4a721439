// The CSV/TSV export's row writing alone: a folder walked and rolled up, then written in
// tree order to a file, every optional column group on or off.
//
//   exportbench FOLDER OUTPUT [--all-columns]
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/TNTFS_FILES.h"
#include "engine/csv/CsvExport.h"
#include "engine/csv/CsvFormat.h"
#include "engine/csv/ExportWalk.h"
#include "platform/files/TOutputFile.h"
#include "platform/text/Utf.h"

using namespace quarnel;
using namespace quarnel::engine;

namespace {

// The view TExportWalk reads the tree through. Records serve as their own nodes, with no groups
// and no capacities, so the view adds hardly any cost to the timing.
struct TRecordView {
  const TMFT_RECORD* Record(const TMFT_RECORD* r) const { return r; }
  bool IsGroup(const TMFT_RECORD*) const { return false; }
  const TMFT_RECORD* NodeParent(const TMFT_RECORD* r) const { return r->ParentMFTRec; }
  const TDiskSizeInfo* Capacity(const TMFT_RECORD*) const { return nullptr; }
  template <class F>
  void ForKids(const TMFT_RECORD* r, F f) const {
    // A false from f ends the loop, which lets the caller stop partway through a folder.
    for (const TMFT_RECORD* k : r->Children())
      if (!f(k)) break;
  }
};

// The steady clock is not moved by changes to the system time.
double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: exportbench FOLDER OUTPUT [--all-columns]\n");
    return 2;
  }
  // Looked for only in third place; without it the options keep their defaults.
  const bool all = argc > 3 && std::string(argv[3]) == "--all-columns";
  auto start = std::chrono::steady_clock::now();
  auto reader = TNTFS_FILES::CreateSlow(platform::Utf8ToUtf16(argv[1]));
  reader->ProcessMFTRecords(u"", u"", false, false, true);
  // The root is checked as well, because the walk below starts from it.
  if (reader->WasError || !reader->MFTRoot) {
    std::fprintf(stderr, "exportbench: %s cannot be read\n", argv[1]);
    return 1;
  }
  // Rolled up before the scan time is taken, so export_seconds does not include it.
  reader->CalculateDirSizes(true, false, false, false, false);
  const double scan = Since(start);

  csv::TCsvExportOptions o;
  if (all) o.MftRecNo = o.AllDates = o.AllSizes = o.SplitFileName = o.PercentOfParent = true;
  csv::TCsvExportWriter writer(o, csv::SeparatorForFileName(argv[2]),
                               {"File Name", "Size", "Allocated", "Modified", "Attributes", "Files", "Folders"});
  // Restarted here: opening the file, the header, the rows and the commit all count as export
  // time.
  start = std::chrono::steady_clock::now();
  platform::TOutputFile file(argv[2]);
  // The mark has to be the first bytes of the output, so the buffer starts with it and the header
  // and rows follow.
  std::string out(csv::kByteOrderMark);
  writer.AppendHeader(out);
  TRecordView view;
  csv::TExportWalk<TRecordView, const TMFT_RECORD*> walk(view, writer, out, &file);
  walk.NodeLevel(0, reader->MFTRoot);
  walk.Finish();
  // The one place where a write error is reported; the figures are printed only after a successful
  // commit.
  if (!file.Commit()) {
    std::fprintf(stderr, "exportbench: %s\n", file.Error().c_str());
    return 1;
  }
  const double write = Since(start);
  // For example, 2,000,000 rows in 4 seconds print as 500000 rows per second and 2000.0 ns per
  // row.
  std::printf("scan_seconds %.3f\nrows %lld\nexport_seconds %.3f\nrows_per_second %.0f\nns_per_row %.1f\n", scan,
              static_cast<long long>(writer.Written()), write, double(writer.Written()) / write,
              write * 1e9 / double(writer.Written()));
  return 0;
}
