#include "mainwindow/export/ExportRun.h"

#include <algorithm>

#include "engine/csv/CsvFormat.h"
#include "engine/csv/ExportWalk.h"
#include "engine/filter/FilterFuncs.h"
#include "mainwindow/export/ExportNames.h"
#include "platform/files/TOutputFile.h"
#include "platform/text/Utf.h"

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

  // Opens file k (from 1); false when it could not be made (the result holds why).
  template <class Body>
  bool Write(int k, engine::csv::TCsvExportWriter& writer, Body body) {
    const QString name = k == 1 ? Request.FileName : NumberedExportName(Request.FileName, k);
    platform::TOutputFile file(platform::Utf16ToUtf8(name.toStdU16String()));
    std::string out(engine::csv::kByteOrderMark);
    writer.AppendHeader(out);
    body(out, file);
    file.Write(out);
    if (!file.Commit()) {
      Result.Error = QString::fromStdString(file.Error());
      return false;
    }
    Result.Files << name;
    return true;
  }

  const TExportRequest& Request;
  const engine::csv::TCsvExportOptions& Options;
  TExportResult& Result;
};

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
  if (sources.Tree) {
    TTreeWalkView view{*sources.Tree, sources.Capacities, {}};
    using TWalk = engine::csv::TExportWalk<TTreeWalkView, views::TTreeNode*>;
    auto level = [&](views::TTreeNode* n) {
      return [&, n](std::string& out, platform::TOutputFile& file) {
        TWalk walk(view, writer, out, &file);
        walk.NodeLevel(0, n);
        walk.Finish();
      };
    };
    if (!sources.SelectedNodes.empty()) {
      files.Write(1, writer, [&](std::string& out, platform::TOutputFile& file) {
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
      const std::vector<views::TTreeNode*> tops = sources.Tree->InvisibleRoot()->Kids;
      int k = 0;
      // An empty tree still gives its header.
      if (tops.empty()) files.Write(1, writer, [](std::string&, platform::TOutputFile&) {});
      for (views::TTreeNode* top : tops)
        if (!files.Write(++k, writer, level(top))) break;
    }
  } else {
    TRowWalkView view{sources.Capacities};
    const std::vector<engine::PMFT_RECORD>& rows =
        sources.SelectedRows.empty() ? sources.FileRows : sources.SelectedRows;
    files.Write(1, writer, [&](std::string& out, platform::TOutputFile& file) {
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
