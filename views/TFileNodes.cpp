/*
 * Turns a folder's record into a group record: FillGroupRecord copies and narrows it, then Make
 * moves the totals and name into FStore.
 */
#include "views/TFileNodes.h"

namespace quarnel::views {

using engine::PMFT_RECORD;

PMFT_RECORD TFileNodes::Make(const engine::TMFT_RECORD& folder) {
  PMFT_RECORD g = FStore.NewRecord();
  engine::TFOLDER_TOTALS totals;
  FillGroupRecord(folder, *g, totals);
  // FillGroupRecord left Folder pointing at the local totals, which die with this call, so it is
  // cleared before EnsureFolder.
  g->Folder = nullptr;
  FStore.EnsureFolder(*g) = totals;
  FStore.SetName(*g, folder.Name());
  FFileNodes.push_back(g);
  return g;
}

void TFileNodes::FillGroupRecord(const engine::TMFT_RECORD& folder, engine::TMFT_RECORD& g,
                                 engine::TFOLDER_TOTALS& t) {
  g = folder;
  t = engine::TFOLDER_TOTALS{};
  // The copy brought the source's Folder pointer along; t replaces it and must live as long as g
  // uses it.
  g.Folder = &t;
  t.ThisFolderTotSize = folder.ThisFolderTotSize();
  t.ThisFolderTotSizeAlloc = folder.ThisFolderTotSizeAlloc();
  t.ThisFolderNumFiles = folder.ThisFolderNumFiles();
  t.ThisFolderNumDirs = folder.ThisFolderNumDirs();
  t.SubFoldersNumFiles = t.ThisFolderNumFiles;
  t.SubFoldersNumDirs = t.ThisFolderNumDirs;
  g.SubFoldersTotSize = t.ThisFolderTotSize;
  g.SubFoldersTotSizeAlloc = t.ThisFolderTotSizeAlloc;
  g.Deleted = false;
  // A duplicate group counts its members' references; the copy is no member.
  g.DupFiles = nullptr;
}

void TFileNodes::Free() {
  FFileNodes.clear();
  FileNodesTree.clear();
  FStore.Clear();
}

}  // namespace quarnel::views
