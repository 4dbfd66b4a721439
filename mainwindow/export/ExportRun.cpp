#include "mainwindow/export/ExportRun.h"

#include <algorithm>

#include "engine/csv/CsvFormat.h"
#include "engine/csv/ExportWalk.h"
#include "engine/csv/OrderedBlocks.h"
#include "engine/filter/FilterFuncs.h"
#include "mainwindow/export/ExportNames.h"
#include "mainwindow/export/TTreeRecordOrder.h"
#include "platform/files/TOutputFile.h"
#include "platform/text/Utf.h"
#include "platform/thread/ParallelFor.h"

namespace quarnel::mainwindow {

namespace {

using engine::TMFT_RECORD;
using TCapacities = std::vector<std::pair<const TMFT_RECORD*, engine::TDiskSizeInfo>>;

const engine::TDiskSizeInfo* CapacityOf(const TCapacities& caps, const TMFT_RECORD* rec) {
  if (!rec || rec->ParentMFTRec) return nullptr;
  for (const auto& [root, info] : caps)
    if (root == rec) return &info;
  return nullptr;
}

// The folder tree in the order it shows; children are made where the view has not made them.
struct TTreeWalkView {
  views::TFolderTreeModel& Model;
  const TCapacities& Caps;
  std::vector<views::TTreeNode*> Sorted;

  const TMFT_RECORD* Record(views::TTreeNode* n) const { return n ? n->Data.MFTRec : nullptr; }
  bool IsGroup(views::TTreeNode* n) const { return n->Data.IsFileNode; }
  const TMFT_RECORD* NodeParent(views::TTreeNode* n) const { return n->Data.NodeParent; }
  const engine::TDiskSizeInfo* Capacity(views::TTreeNode* n) const { return CapacityOf(Caps, n->Data.MFTRec); }
  template <class F>
  void ForKids(views::TTreeNode* n, F f) {
    Model.MakeChildren(n);
    if (Model.InCurrentOrder(n)) {
      for (views::TTreeNode* k : n->Kids)
        if (!f(k)) return;
      return;
    }
    // A level sorted before the last sort change, while collapsed: in the view's order here,
    // without touching the view.
    std::vector<views::TTreeNode*> kids = n->Kids;
    const int column = Model.SortColumn();
    const bool up = Model.SortDirection() == Qt::AscendingOrder;
    std::stable_sort(kids.begin(), kids.end(), [&](const views::TTreeNode* a, const views::TTreeNode* b) {
      return up ? views::TFolderTreeModel::CompareNodes(*a, *b, column) < 0
                : views::TFolderTreeModel::CompareNodes(*b, *a, column) < 0;
    });
    for (views::TTreeNode* k : kids)
      if (!f(k)) return;
  }
};

// The file view's rows: flat, each its own 100 percent.
struct TRowWalkView {
  const TCapacities& Caps;
  const TMFT_RECORD* Record(const TMFT_RECORD* r) const { return r; }
  bool IsGroup(const TMFT_RECORD*) const { return false; }
  const TMFT_RECORD* NodeParent(const TMFT_RECORD*) const { return nullptr; }
  const engine::TDiskSizeInfo* Capacity(const TMFT_RECORD* r) const { return CapacityOf(Caps, r); }
  template <class F>
  void ForKids(const TMFT_RECORD*, F) const {}
};

class TFileWriter {
public:
  TFileWriter(const TExportRequest& request, const engine::csv::TCsvExportOptions& options,
              TExportResult& result)
      : Request(request), Options(options), Result(result) {}

  // Opens file k (from 1); false when it could not be made (the result holds why). body may
  // give a failure of its own in its last argument.
  template <class Body>
  bool Write(int k, engine::csv::TCsvExportWriter& writer, Body body) {
    const QString name = k == 1 ? Request.FileName : NumberedExportName(Request.FileName, k);
    platform::TOutputFile file(platform::Utf16ToUtf8(name.toStdU16String()));
    std::string out(engine::csv::kByteOrderMark);
    writer.AppendHeader(out);
    std::string error;
    body(out, file, error);
    file.Write(out);
    if (!error.empty() || !file.Commit()) {
      Result.Error = QString::fromStdString(error.empty() ? file.Error() : error);
      return false;
    }
    Result.Files << name;
    return true;
  }

  const TExportRequest& Request;
  const engine::csv::TCsvExportOptions& Options;
  TExportResult& Result;
};

// A folder's row and every row below it.
size_t SubtreeRows(const TMFT_RECORD& rec) {
  return 1 + size_t(std::max(0, rec.SubFoldersNumFiles())) + size_t(std::max(0, rec.SubFoldersNumDirs()));
}

// A source's rows cut into blocks of about blockRows rows for the threads, in order. A block
// is a run of items: subtrees walked whole, and rows that stand alone (those above and beside
// the big subtrees).
class TRecordBlocks {
public:
  enum TItemKind { kRow, kSubtree, kGroupFiles };
  struct TItem {
    const TMFT_RECORD* Rec;
    int Depth;
    TItemKind Kind;  // Rec's row alone, its subtree, or the files of its group node
    size_t Rows;     // about
  };
  struct TBlock {
    size_t First, End;  // items
    size_t Rows;        // about
  };

  TRecordBlocks(const TTreeRecordOrder& order, int maxDepth, size_t blockRows)
      : FOrder(order), FMaxDepth(maxDepth), FBlockRows(std::max<size_t>(blockRows, 1)) {}

  // A coarse cut first, down to subtrees of many blocks; those are cut finely on threads, and
  // the pieces put together in order.
  void Plan(const TMFT_RECORD& top) {
    TRecordBlocks coarse(FOrder, FMaxDepth, FBlockRows * 32);
    coarse.FFirstSmall = false;
    coarse.Add(top, 0, 0);
    std::vector<size_t> big;
    for (size_t i = 0; i < coarse.Items.size(); ++i)
      if (coarse.Items[i].Kind == kSubtree && coarse.Items[i].Rows > FBlockRows) big.push_back(i);
    std::vector<TRecordBlocks> fine;
    fine.reserve(big.size());
    for (size_t j = 0; j < big.size(); ++j) {
      fine.emplace_back(FOrder, FMaxDepth, FBlockRows);
      fine.back().FFirstSmall = false;
    }
    platform::ParallelFor(big.size(), platform::ParallelParts(big.size(), 1),
                          [&](size_t, size_t from, size_t to) {
                            for (size_t j = from; j < to; ++j) {
                              const TItem& item = coarse.Items[big[j]];
                              fine[j].Add(*item.Rec, item.Depth, 0);
                              fine[j].Close();
                            }
                          });
    size_t next = 0;
    for (size_t i = 0; i < coarse.Items.size(); ++i) {
      if (next == big.size() || big[next] != i) {
        Push(coarse.Items[i]);
        continue;
      }
      Close();
      const TRecordBlocks& f = fine[next++];
      const size_t at = Items.size();
      Items.insert(Items.end(), f.Items.begin(), f.Items.end());
      for (const TBlock& b : f.Blocks) Blocks.push_back({b.First + at, b.End + at, b.Rows});
    }
    Close();
  }

  std::vector<TItem> Items;
  std::vector<TBlock> Blocks;

private:
  void Add(const TMFT_RECORD& rec, int depth, int nesting) {
    if (FMaxDepth > 0 && depth > FMaxDepth) return;
    const size_t size = rec.IsFolder() ? SubtreeRows(rec) : 1;
    // Splitting stops some levels down, so a deep chain of big folders costs no deep stack.
    if (size <= Limit() || nesting >= 64 || (FMaxDepth > 0 && depth + 1 > FMaxDepth)) {
      Push({&rec, depth, kSubtree, size});
      return;
    }
    Push({&rec, depth, kRow, 1});
    std::vector<TTreeRecordOrder::TKid> kids, files;
    FOrder.Kids(rec, kids);
    for (const TTreeRecordOrder::TKid& k : kids) {
      if (!k.Group) {
        Add(*k.Rec, depth + 1, nesting + 1);
        continue;
      }
      const size_t count = size_t(std::max(0, k.Rec->ThisFolderNumFiles()));
      if (count <= Limit()) {
        Push({k.Rec, depth + 1, kGroupFiles, count});
        continue;
      }
      FOrder.GroupFiles(*k.Rec, files);
      for (const TTreeRecordOrder::TKid& f : files) Push({f.Rec, depth + 1, kRow, 1});
    }
  }

  // The first blocks are smaller, so the writing starts soon after the threads do.
  size_t Limit() const {
    if (!FFirstSmall) return FBlockRows;
    return std::max<size_t>(1, FBlockRows >> (4 - std::min<size_t>(4, Blocks.size())));
  }

  void Push(const TItem& item) {
    if (FOpen > 0 && FOpen + item.Rows > Limit()) Close();
    Items.push_back(item);
    FOpen += item.Rows;
    ++FOpenItems;
  }

  // Ends the block being filled.
  void Close() {
    if (FOpenItems > 0) Blocks.push_back({Items.size() - FOpenItems, Items.size(), FOpen});
    FOpen = FOpenItems = 0;
  }

  const TTreeRecordOrder& FOrder;
  const int FMaxDepth;
  const size_t FBlockRows;
  size_t FOpen = 0, FOpenItems = 0;  // the block being filled
  bool FFirstSmall = true;
};

// The rows below top in the tree's order, from the records: blocks formatted on threads, each
// with its own writer, written in order. Returns the rows written; error: why it failed.
int64_t WriteRecordRows(const TTreeRecordOrder& order, const TMFT_RECORD& top, const TCapacities& caps,
                        const engine::csv::TCsvExportWriter& main, size_t blockRows,
                        platform::TOutputFile& file, std::string& error) {
  const engine::csv::TCsvExportOptions& options = main.Options();
  const int64_t limit = options.Limit > 0 ? options.Limit - main.Written() : 0;
  if (options.Limit > 0 && limit <= 0) return 0;
  const size_t cpus = platform::ParallelParts(SIZE_MAX, 1);
  if (blockRows == 0) {
    const size_t all = SubtreeRows(top);
    // Many blocks a thread, so one slow block holds no thread up for long, and small ones,
    // so the blocks waiting for the writer take little memory.
    blockRows = std::clamp<size_t>(all / (cpus * 32), 512, 8192);
  }
  TRecordBlocks plan(order, options.MaxDepth, blockRows);
  plan.Plan(top);
  // Each thread's writer keeps its own path cache and zone cache; the limit is the writing's.
  const size_t workers = std::min(cpus, std::max<size_t>(plan.Blocks.size(), 1));
  std::vector<engine::csv::TCsvExportWriter> writers;
  for (size_t w = 0; w < workers; ++w) writers.push_back(main.Sibling());
  auto format = [&](size_t b, size_t w, engine::csv::TRowBlock& out) {
    engine::csv::TCsvExportWriter& writer = writers[w];
    const TRecordBlocks::TBlock& block = plan.Blocks[b];
    out.Bytes.reserve(block.Rows * 160);
    const int64_t before = writer.Written();
    auto row = [&](const TMFT_RECORD& rec) {
      if (writer.AppendRow(out.Bytes, rec, rec.ParentMFTRec, CapacityOf(caps, &rec)) && limit > 0)
        out.RowEnds.push_back(out.Bytes.size());
    };
    std::vector<TTreeRecordOrder::TKid> files;
    for (size_t i = block.First; i < block.End; ++i) {
      const TRecordBlocks::TItem& item = plan.Items[i];
      switch (item.Kind) {
        case TRecordBlocks::kRow:
          row(*item.Rec);
          break;
        case TRecordBlocks::kSubtree:
          order.ForEachRow(*item.Rec, item.Depth, options.MaxDepth, row);
          break;
        case TRecordBlocks::kGroupFiles:
          order.GroupFiles(*item.Rec, files);
          for (const TTreeRecordOrder::TKid& f : files) row(*f.Rec);
          break;
      }
    }
    out.Rows = writer.Written() - before;
  };
  return engine::csv::WriteBlocksInOrder(file, plan.Blocks.size(), workers, limit, format, error);
}

}  // namespace

TExportResult RunCsvExport(const TExportSources& sources, const TExportRequest& request) {
  TExportResult result;
  engine::csv::TCsvExportOptions options = request.Options;
  if (sources.Tree) options.PercentByAllocated = sources.Tree->SortColumn() == views::colAllocated;
  const char sep = engine::csv::SeparatorForFileName(request.FileName.toStdString());
  engine::csv::TCsvExportWriter writer(options, sep, request.Titles);

  engine::TFilters_AND include, exclude;
  struct TFree {
    engine::TFilters_AND &a, &b;
    ~TFree() {
      engine::FreeFilter(a);
      engine::FreeFilter(b);
    }
  } freeFilters{include, exclude};
  if (request.UseFilters) {
    bool fullPath = request.FilterFullPath;
    engine::ParseFilterPair(request.Filter, request.FilterExclude, include, exclude, fullPath);
    writer.SetFilters(&include, &exclude, fullPath);
  }

  TFileWriter files(request, options, result);
  // One file a source, body(top) writing its rows; an empty tree still gives its header.
  const auto eachSource = [&](auto body) {
    const std::vector<views::TTreeNode*> tops = sources.Tree->InvisibleRoot()->Kids;
    if (tops.empty()) files.Write(1, writer, [](std::string&, platform::TOutputFile&, std::string&) {});
    int k = 0;
    for (views::TTreeNode* top : tops)
      if (!files.Write(++k, writer, body(top))) break;
  };
  if (sources.Tree && sources.WalkRecords && sources.SelectedNodes.empty()) {
    const TTreeRecordOrder order = TTreeRecordOrder::Of(*sources.Tree);
    eachSource([&](views::TTreeNode* top) {
      return [&, top](std::string& out, platform::TOutputFile& file, std::string& error) {
        file.Write(out);
        out.clear();
        writer.CountRows(WriteRecordRows(order, *top->Data.MFTRec, sources.Capacities, writer,
                                         request.BlockRows, file, error));
      };
    });
  } else if (sources.Tree) {
    TTreeWalkView view{*sources.Tree, sources.Capacities, {}};
    using TWalk = engine::csv::TExportWalk<TTreeWalkView, views::TTreeNode*>;
    auto level = [&](views::TTreeNode* n) {
      return [&, n](std::string& out, platform::TOutputFile& file, std::string&) {
        TWalk walk(view, writer, out, &file);
        walk.NodeLevel(0, n);
        walk.Finish();
      };
    };
    if (!sources.SelectedNodes.empty()) {
      files.Write(1, writer, [&](std::string& out, platform::TOutputFile& file, std::string&) {
        TWalk walk(view, writer, out, &file);
        for (views::TTreeNode* n : sources.SelectedNodes) {
          const TMFT_RECORD* rec = view.Record(n);
          if (rec && rec->IsFolder() && !n->Data.IsFileNode)
            walk.NodeLevel(0, n);
          else
            walk.NodeRow(n);
        }
        walk.Finish();
      });
    } else {
      eachSource(level);
    }
  } else {
    TRowWalkView view{sources.Capacities};
    const std::vector<engine::PMFT_RECORD>& rows =
        sources.SelectedRows.empty() ? sources.FileRows : sources.SelectedRows;
    files.Write(1, writer, [&](std::string& out, platform::TOutputFile& file, std::string&) {
      engine::csv::TExportWalk<TRowWalkView, const TMFT_RECORD*> walk(view, writer, out, &file);
      for (const TMFT_RECORD* r : rows) {
        walk.NodeRow(r);
        if (writer.LimitReached()) break;
      }
      walk.Finish();
    });
  }
  result.Rows = writer.Written();
  return result;
}

QString WriteFileTypeExport(const QString& fileName, const std::array<std::string, 6>& titles,
                            const std::vector<TFileTypeRow>& rows) {
  platform::TOutputFile file(platform::Utf16ToUtf8(fileName.toStdU16String()));
  std::string out(engine::csv::kByteOrderMark);
  engine::csv::AppendFileTypeHeader(out, titles);
  for (const TFileTypeRow& r : rows) {
    engine::csv::AppendFileTypeRow(out, r.Extension.toStdString(), r.TypeName.toStdString(), r.Percent, r.Size,
                                   r.Allocated, r.Files);
    if (out.size() >= 64 * 1024) {
      file.Write(out);
      out.clear();
    }
  }
  file.Write(out);
  return file.Commit() ? QString() : QString::fromStdString(file.Error());
}

}  // namespace quarnel::mainwindow
