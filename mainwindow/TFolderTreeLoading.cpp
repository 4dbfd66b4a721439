/*
 * Fills the folder tree with one top node per reader and re-applies the filter to records already
 * in memory. The tree's nodes point at records owned by the readers and by FileNodes, so the tree
 * is cleared before either is freed or rebuilt. ApplyFilter follows that order: empty the tree,
 * filter and total each reader, reload, sort.
 */
#include "mainwindow/TFolderTreeLoading.h"

#include "engine/UpcaseTable.h"
#include "engine/filter/FilterFuncs.h"
#include "mainwindow/Translate.h"
#include "mainwindow/scan/TMFTThread.h"

namespace quarnel::mainwindow {

using engine::PMFT_RECORD;
using engine::TNTFS_FILES;

TFolderTreeLoading::TFolderTreeLoading(views::TFolderTreeView& vst_,
                                       std::vector<std::unique_ptr<TNTFS_FILES>>& m_)
    : vst(vst_), m(m_) {
  vst.Model().SetFileNodes(&FileNodes);
}

TFolderTreeLoading::~TFolderTreeLoading() {
  // The view may outlive this object; leave it no node on our records.
  FreeFileNodes();
  // The model holds a pointer to the FileNodes member, which is about to be destroyed.
  vst.Model().SetFileNodes(nullptr);
}

void TFolderTreeLoading::FreeFileNodes() {
  vst.Model().Clear();
  FileNodes.Free();
}

bool TFolderTreeLoading::LoadTree() {
  views::TFolderTreeModel& model = vst.Model();
  model.Clear();
  model.FileNodesEnabled = FileNodesEnabled;
  model.FileNodeMinGroupSize = FILENODE_MIN_GROUP_SIZE;
  bool ok = true;
  int loaded = 0;
  for (const auto& reader : m) {
    if (!reader) continue;
    PMFT_RECORD root = reader->MFTRoot;
    if (!root) {
      // Record 5 is the root directory of an NTFS volume. The search gives a position in FDirList,
      // not a record, and a negative one when nothing is found.
      const int64_t at = reader->SearchDirRec(5);
      if (at >= 0 && size_t(at) < reader->FDirList.size()) root = reader->FDirList[size_t(at)];
    }
    if (!root) {
      if (ShowError) ShowError(Translate("Error: MFT Root not found."));
      // Top nodes added before this reader stay in the tree, and TreeTag still becomes 1.
      ok = false;
      break;
    }
    model.AddTreeNode(1, nullptr, root);
    ++loaded;
  }
  if (loaded == 1 && model.TopLevelCount() == 1) vst.expand(model.index(0, 0));
  TreeTag = 1;
  return ok;
}

bool TFolderTreeLoading::FoldersOnlyFilterActive(const QString& filtertext, bool matchEntirePath) {
  return FilterTextAsksFoldersOnly(filtertext.toStdU16String(), matchEntirePath);
}

bool TFolderTreeLoading::FoldersOnlyFilterActive(const TFilterPanel& panel) {
  return panel.Visible && FoldersOnlyFilterActive(panel.Include, panel.MatchEntirePath);
}

QString TFolderTreeLoading::ApplyFilter(const TFilterPanel& panel) {
  QString error;
  // The tree goes first: its nodes point at the group records and rely on the child spans
  // that the roll-up below rebuilds.
  FreeFileNodes();
  const bool foldersOnly = FoldersOnlyFilterActive(panel);
  // A hidden panel counts as empty expressions, whatever its boxes hold; the readers still go
  // through FilterResults.
  const std::u16string include = panel.Visible ? panel.Include.toStdU16String() : std::u16string();
  const std::u16string exclude = panel.Visible ? panel.Exclude.toStdU16String() : std::u16string();
  for (const auto& reader : m) {
    if (!reader) continue;
    const bool csv = reader->WasCSVFile;
    const bool csvFiles = csv ? reader->CSVHasFilesFlag : true;
    // As a scan does: a folders-only filter's size terms see totals over every record, not
    // what the previous filter left.
    if (foldersOnly) reader->CalculateDirSizes(true, csv, csvFiles, true, true);
    reader->FilterResults(include, exclude, true, panel.MatchEntirePath, foldersOnly);
    if (error.isEmpty()) error = QString::fromStdU16String(reader->FilterError);
    // Totals and child spans must follow the filter, as the tree loaded below relies on them.
    reader->CalculateDirSizes(true, csv, csvFiles, foldersOnly, foldersOnly);
  }
  // LoadTree copies this switch to the model, so setting it back to true afterwards leaves the
  // model's copy as it was for this load.
  FileNodesEnabled = !foldersOnly;
  // Keeps the view from painting the reloaded tree before it is sorted.
  vst.setUpdatesEnabled(false);
  LoadTree();
  FileNodesEnabled = true;
  vst.SortTree(vst.Model().SortColumn(), vst.Model().SortDirection());
  vst.setUpdatesEnabled(true);
  return error;
}

// Takes one name per turn and goes down into the first child that matches; a later child with an
// equal name is not tried, even if the rest of the path fails. For "a\b" the first turn finds "a"
// and leaves "b", the second finds "b" with nothing left and returns it. A trailing separator
// changes nothing, as the rest is then empty.
PMFT_RECORD TFolderTreeLoading::FindRecordByPath(PMFT_RECORD record, std::u16string_view path, int start,
                                                 char16_t separator, bool ignoreCase) {
  for (;;) {
    if (!record) return nullptr;
    // A start above 1 lets the first name hold separators: "a\b\c" with start 3 is split into
    // "a\b" and "c". Later turns begin at 1 again.
    const size_t from = start < 1 ? 0 : size_t(start - 1);
    const size_t slash = from <= path.size() ? path.find(separator, from) : std::u16string_view::npos;
    const std::u16string_view first = slash == std::u16string_view::npos ? path : path.substr(0, slash);
    const std::u16string_view rest =
        slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    PMFT_RECORD found = nullptr;
    for (PMFT_RECORD c : record->Children())
      if (c && (ignoreCase ? engine::UpcaseCompare(c->Name(), first) == 0 : c->Name() == first)) {
        found = c;
        break;
      }
    if (!found || rest.empty()) return found;
    record = found;
    path = rest;
    start = 1;
  }
}

}  // namespace quarnel::mainwindow
