#pragma once
// The folder tree's order applied to the records themselves: a folder's subfolders and files
// (or the one file-group node that stands for its files), sorted by the tree's column and
// direction with the same keys and ties, so a walk over records writes the rows the tree's
// nodes would, without making a node. It reads records only; any thread.

#include <cstdint>
#include <vector>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::views {
class TFolderTreeModel;
}

namespace quarnel::mainwindow {

struct TTreeRecordOrder {
  int Column = 0;  // a views::TTreeColumn
  bool Descending = false;
  // Folders with at least MinGroupSize files show them under one group node.
  bool FileGroups = false;
  int MinGroupSize = 4;

  // The order the model gives the children it makes.
  static TTreeRecordOrder Of(const views::TFolderTreeModel& model);

  // One child in the tree's order: a record, or (Group) the file-group node of the folder Rec,
  // whose files stand in its place.
  struct TKid {
    const engine::TMFT_RECORD* Rec;
    bool Group;
  };
  // folder's children as the tree lists them, in place of kids' contents.
  void Kids(const engine::TMFT_RECORD& folder, std::vector<TKid>& kids) const;
  // The files of folder's group node, in order, in place of files' contents.
  void GroupFiles(const engine::TMFT_RECORD& folder, std::vector<TKid>& files) const;

  // row(record) for top (at depth) and every record below it in the tree's order, down to
  // maxDepth (0 or less: all the way), as the tree's export walks its nodes. Not recursive,
  // so no depth of folders can exhaust a thread's stack.
  template <class Row>
  void ForEachRow(const engine::TMFT_RECORD& top, int depth, int maxDepth, Row row) const;

private:
  void Sort(const engine::TMFT_RECORD& folder, std::vector<TKid>& kids) const;
};

template <class Row>
void TTreeRecordOrder::ForEachRow(const engine::TMFT_RECORD& top, int depth, int maxDepth, Row row) const {
  if (maxDepth > 0 && depth > maxDepth) return;
  struct TLevel {
    std::vector<TKid> Kids;
    size_t Next = 0;
    int Depth = 0;  // of the kids
  };
  // Levels stay allocated when left, so their lists are reused by the next folder that deep.
  std::vector<TLevel> levels;
  size_t open = 0;
  std::vector<TKid> files;
  auto enter = [&](const engine::TMFT_RECORD& rec, int at) {
    row(rec);
    if (!rec.IsFolder() || (maxDepth > 0 && at + 1 > maxDepth)) return;
    if (open == levels.size()) levels.emplace_back();
    TLevel& l = levels[open++];
    Kids(rec, l.Kids);
    l.Next = 0;
    l.Depth = at + 1;
  };
  enter(top, depth);
  while (open > 0) {
    TLevel& l = levels[open - 1];
    if (l.Next == l.Kids.size()) {
      --open;
      continue;
    }
    const TKid k = l.Kids[l.Next++];
    if (k.Group) {
      GroupFiles(*k.Rec, files);
      for (const TKid& f : files) row(*f.Rec);
    } else {
      enter(*k.Rec, l.Depth);
    }
  }
}

}  // namespace quarnel::mainwindow
