#pragma once
// The walk of a CSV/TSV export over a view's nodes, in the order the view shows them: each
// node's row, then (for a folder) its children one level deeper, until the depth or row
// limit. A file-group node writes its files' rows in place of its own, at its own level.
//
// The view is reached through an adapter with:
//   const TMFT_RECORD* Record(N)        nil for a node without data
//   bool IsGroup(N)                     a file-group node
//   const TMFT_RECORD* NodeParent(N)    what the percent of parent is of; nil: 100
//   const TDiskSizeInfo* Capacity(N)    the disk-size record of a source root, else nil
//   template <class F> void ForKids(N, F)   calls F(kid) for each child in shown order
//                                            until F returns false

#include <string>
#include <vector>

#include "engine/csv/CsvExport.h"
#include "platform/files/TOutputFile.h"

namespace quarnel::engine::csv {

template <class Adapter, class Node>
class TExportWalk {
public:
  // The rows collect in out; with a file they go there whenever 64 KiB have gathered (and
  // at Finish).
  TExportWalk(Adapter& view, TCsvExportWriter& writer, std::string& out,
              platform::TOutputFile* file = nullptr)
      : V(view), W(writer), Out(out), File(file) {}

  void Finish() {
    if (File) {
      File->Write(Out);
      Out.clear();
    }
  }

  // One node's row, or its files' rows for a file-group node.
  void NodeRow(Node n) {
    if (W.LimitReached()) return;
    const TMFT_RECORD* rec = V.Record(n);
    if (!rec) return;
    if (V.IsGroup(n)) {
      V.ForKids(n, [&](Node kid) {
        NodeRow(kid);
        return !W.LimitReached();
      });
      return;
    }
    W.AppendRow(Out, *rec, V.NodeParent(n), V.Capacity(n));
    if (File && Out.size() >= 64 * 1024) Finish();
  }

  // The node and what lies below it; depth counts from 0 where the export starts. A stack
  // of its own, not recursion: imported trees can be tens of thousands of levels deep.
  void NodeLevel(int depth, Node n) {
    struct TLevel {
      std::vector<Node> kids;
      size_t next = 0;
      int depth = 0;
    };
    std::vector<TLevel> levels;
    const auto enter = [&](int d, Node node) {
      const int maxDepth = W.Options().MaxDepth;
      if (maxDepth > 0 && d > maxDepth) return;
      NodeRow(node);
      if (W.LimitReached()) return;
      const TMFT_RECORD* rec = V.Record(node);
      if (!rec || !rec->IsFolder() || V.IsGroup(node)) return;
      TLevel level;
      level.depth = d + 1;
      V.ForKids(node, [&](Node kid) {
        level.kids.push_back(kid);
        return true;
      });
      levels.push_back(std::move(level));
    };
    enter(depth, n);
    while (!levels.empty() && !W.LimitReached()) {
      TLevel& top = levels.back();
      if (top.next == top.kids.size()) {
        levels.pop_back();
        continue;
      }
      const Node kid = top.kids[top.next++];
      enter(top.depth, kid);  // may grow levels: top is not used after this
    }
  }

private:
  Adapter& V;
  TCsvExportWriter& W;
  std::string& Out;
  platform::TOutputFile* File;
};

}  // namespace quarnel::engine::csv
