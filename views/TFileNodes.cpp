#include "views/TFileNodes.h"

namespace quarnel::views {

using engine::PMFT_RECORD;

PMFT_RECORD TFileNodes::Make(const engine::TMFT_RECORD& folder) {
  PMFT_RECORD g = FStore.NewRecord();
  *g = folder;
  FStore.SetName(*g, folder.Name());
  // The struct copy brought the source's totals pointer along; clearing it before EnsureFolder
  // keeps the writes below off the source.
  g->Folder = nullptr;
  engine::TFOLDER_TOTALS& t = FStore.EnsureFolder(*g);
  t.ThisFolderTotSize = folder.ThisFolderTotSize();
  t.ThisFolderTotSizeAlloc = folder.ThisFolderTotSizeAlloc();
  t.ThisFolderNumFiles = folder.ThisFolderNumFiles();
  t.ThisFolderNumDirs = folder.ThisFolderNumDirs();
  t.SubFoldersNumFiles = t.ThisFolderNumFiles;
  t.SubFoldersNumDirs = t.ThisFolderNumDirs;
  g->SubFoldersTotSize = t.ThisFolderTotSize;
  g->SubFoldersTotSizeAlloc = t.ThisFolderTotSizeAlloc;
  g->Deleted = false;
  // A duplicate group counts its members' references; the copy is no member.
  g->DupFiles = nullptr;
  FFileNodes.push_back(g);
  return g;
}

void TFileNodes::Free() {
  // Both lists point into the store, so they are emptied before it.
  FFileNodes.clear();
  FileNodesTree.clear();
  FStore.Clear();
}

}  // namespace quarnel::views
