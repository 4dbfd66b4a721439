#pragma once
// "Select" of the file-type list: every file of the folder tree with a given extension,
// collapsed folders included. GUI thread only.

#include <QString>

namespace quarnel::views {

class TFolderTreeModel;

// Clears the tree's selection and selects every file node whose name's extension (from the
// last ".") equals extension ignoring case. Nodes are made only on the way to a match, so a
// large tree is not unfolded in memory for a rare extension. Returns how many were selected.
size_t SelectFilesWithExtension(TFolderTreeModel& model, const QString& extension);

}  // namespace quarnel::views
