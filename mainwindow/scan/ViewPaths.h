#pragma once
// Paths of folder-tree nodes, for remembering the view across a rescan and finding nodes again:
// FindNodeByPath, GetVisiblePaths, GetSelectedPathsOf and the restore that uses them. Written
// against any node type through an Ops object, so the folder tree's model plugs in:
//   ops.Kids(node)        the child nodes in display order (made on demand)
//   ops.Record(node)      the node's record (nil for none)
//   ops.IsFileGroup(node) the node stands for a folder's files
//   ops.Expanded(node)    its children are shown
//   ops.IgnoreCase(top)   names of this top-level node's source compare ignoring case
// GUI thread only.

#include <string>
#include <string_view>
#include <vector>

#include "engine/UpcaseTable.h"
#include "engine/records/RecordOps.h"

namespace quarnel::mainwindow {

// A remembered row: the record's full path, and whether the row was a file-group node.
struct TPathEntry {
  std::u16string Path;
  bool FileGroup = false;
  bool operator==(const TPathEntry&) const = default;
};

namespace detail {

inline bool SameName(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  return ignoreCase ? engine::UpcaseCompare(a, b) == 0 : a == b;
}

template <class Node, class Ops>
Node* FindBelow(Node* parent, std::u16string_view rest, char16_t sep, bool ignoreCase, const Ops& ops) {
  const size_t cut = rest.find(sep);
  const std::u16string_view head = rest.substr(0, cut);
  const std::u16string_view tail =
      cut == std::u16string_view::npos ? std::u16string_view{} : rest.substr(cut + 1);
  for (Node* kid : ops.Kids(parent)) {
    const engine::TMFT_RECORD* rec = ops.Record(kid);
    if (!rec) continue;
    if (!ops.IsFileGroup(kid) || !tail.empty()) {
      if (SameName(rec->Name(), head, ignoreCase))
        return tail.empty() ? kid : FindBelow(kid, tail, sep, ignoreCase, ops);
    } else if (Node* found = FindBelow(kid, head, sep, ignoreCase, ops)) {
      return found;  // a file inside a file-group node
    }
  }
  return nullptr;
}

template <class Node, class Ops>
void CollectVisible(Node* parent, const Ops& ops, std::vector<TPathEntry>& out) {
  for (Node* kid : ops.Kids(parent)) {
    const engine::TMFT_RECORD* rec = ops.Record(kid);
    if (rec && !rec->Deleted) out.push_back({engine::GetRecordPath(*rec), ops.IsFileGroup(kid)});
    if (ops.Expanded(kid)) CollectVisible(kid, ops, out);
  }
}

}  // namespace detail

// The node of a full path below the tree's invisible root, or nil. A top-level node matches
// when its root path is the path or a leading part of it ending at a separator; below it one
// name per level is compared (a file in a file-group node is found through that node). Each
// source is matched by its own root, so sources of different path lengths all work.
template <class Node, class Ops>
Node* FindNodeByPath(Node* root, std::u16string_view path, const Ops& ops) {
  for (Node* top : ops.Kids(root)) {
    const engine::TMFT_RECORD* rec = ops.Record(top);
    if (!rec) continue;
    const std::u16string rootPath = engine::GetRecordPath(*rec);
    const char16_t sep = engine::PathSeparatorOf(*rec);
    const bool ignoreCase = ops.IgnoreCase(top);
    if (path.size() < rootPath.size() ||
        !detail::SameName(path.substr(0, rootPath.size()), rootPath, ignoreCase))
      continue;
    std::u16string_view rest = path.substr(rootPath.size());
    if (!rest.empty() && rest.front() != sep && !rootPath.ends_with(sep))
      continue;  // "/data2" is not below "/data"
    while (!rest.empty() && rest.front() == sep) rest.remove_prefix(1);
    if (rest.empty()) return top;
    if (Node* found = detail::FindBelow(top, rest, sep, ignoreCase, ops)) return found;
  }
  return nullptr;
}

// The visible rows top to bottom (children of collapsed nodes left out), deleted ones skipped.
template <class Node, class Ops>
std::vector<TPathEntry> GetVisiblePaths(Node* root, const Ops& ops) {
  std::vector<TPathEntry> out;
  detail::CollectVisible(root, ops, out);
  return out;
}

// The given selected rows as paths, deleted ones skipped.
template <class Node, class Ops>
std::vector<TPathEntry> GetSelectedPathsOf(const std::vector<Node*>& selected, const Ops& ops) {
  std::vector<TPathEntry> out;
  for (Node* n : selected) {
    const engine::TMFT_RECORD* rec = ops.Record(n);
    if (rec && !rec->Deleted) out.push_back({engine::GetRecordPath(*rec), ops.IsFileGroup(n)});
  }
  return out;
}

// The node a remembered entry stands for: for a file-group entry the first file-group child
// of the folder found for its path.
template <class Node, class Ops>
Node* NodeOfEntry(Node* root, const TPathEntry& e, const Ops& ops) {
  Node* n = FindNodeByPath(root, e.Path, ops);
  if (!n || !e.FileGroup) return n;
  for (Node* kid : ops.Kids(n))
    if (ops.IsFileGroup(kid)) return kid;
  return nullptr;
}

// Whether the remembered rows belong to this tree: its first top-level path is theirs.
template <class Node, class Ops>
bool SameFirstTopLevel(Node* root, const std::vector<TPathEntry>& visible, const Ops& ops) {
  if (visible.empty()) return false;
  for (Node* top : ops.Kids(root)) {
    const engine::TMFT_RECORD* rec = ops.Record(top);
    return rec && engine::GetRecordPath(*rec) == visible.front().Path;
  }
  return false;
}

}  // namespace quarnel::mainwindow
