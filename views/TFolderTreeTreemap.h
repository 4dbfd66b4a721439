#pragma once
// The treemap drawing walk's tree over the folder tree's nodes: children in the tree's order
// (made on demand), each drawn node's rectangle cached in its node data, labels painted with
// Qt text over the image the walk shades. The files of a group whose rows were never made are
// drawn from their records and get no rows (see TTreemapNavigation). GUI thread only; the
// tree must stay in one sort for the whole walk.

#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/treemap/TreemapWalk.h"
#include "views/TFolderTreeModel.h"

class QPainter;

namespace quarnel::views {

// Texts of the labels, from the window.
struct TTreemapLabelTexts {
  std::function<QString(uint64_t count)> FormatSize;
  std::function<QString(const QString& folderName)> GetDriveCaption;  // name with its separator
};

// What the walk visits: a node of the tree, or a file of a file-group node whose rows were
// never made (a drawing does not make them; the navigation does when it looks inside).
struct TTreemapItem {
  TTreeNode* Node = nullptr;
  engine::PMFT_RECORD File = nullptr;
  explicit operator bool() const { return Node || File; }
  const engine::TMFT_RECORD& Record() const { return File ? *File : *Node->Data.MFTRec; }
};

class TFolderTreeTreemap {
public:
  using Node = TTreemapItem;

  TFolderTreeTreemap(TFolderTreeModel& model, bool allocated,
                     std::function<uint32_t(const engine::TMFT_RECORD&)> color)
      : FModel(model), FAllocated(allocated), FColor(std::move(color)) {}

  // Labels go through painter (nullptr: none) in font and colour 0x00BBGGRR.
  void SetLabels(QPainter* painter, TTreemapLabelTexts texts) {
    FPainter = painter;
    FTexts = std::move(texts);
  }
  // Called for every item left out for being under one pixel, with its record and whether
  // it is a file-group node.
  std::function<void(const engine::TMFT_RECORD&, bool group)> OnSkipped;
  // Written into every rectangle this walk places, so older ones can be told apart.
  uint32_t DrawingStamp = 0;
  // The file-group nodes whose files this walk drew from their records, rows not made.
  std::vector<TTreeNode*> GroupsDrawnUnmade;

  bool HasChildNodes(Node n);
  void ListChildren(Node n, std::vector<Node>& kids, std::vector<uint64_t>& sizes);
  bool IsFileNode(Node n) const { return n.Node && n.Node->Data.IsFileNode; }
  void StoreRect(Node n, const engine::TTreemapRect* rect);
  uint32_t FileColor(Node n) const { return FColor(n.Record()); }
  void FolderLabel(Node n, const engine::TLabelRect& r);
  void FileLabel(Node n, const engine::TLabelRect& r);
  void Skipped(Node n) {
    if (OnSkipped) OnSkipped(n.Record(), IsFileNode(n));
  }

  uint64_t SizeOf(const engine::TMFT_RECORD& r) const { return SizeOf(r, FAllocated); }
  // A child gets a place in its parent's layout when it has a size to show.
  static bool Shown(const engine::TMFT_RECORD& r, bool allocated) {
    return allocated ? (r.SubFoldersTotSizeAlloc > 0 && !r.DoNotCountFlag) : r.SubFoldersTotSize > 0;
  }
  static uint64_t SizeOf(const engine::TMFT_RECORD& r, bool allocated) {
    return allocated ? r.SubFoldersTotSizeAlloc : r.SubFoldersTotSize;
  }

  // A file group whose rows are not all made: its files are drawn from their records.
  static bool DrawnFromRecords(const TTreeNode& n) {
    return n.Data.IsFileNode && (!n.KidsMade || n.MoreKids);
  }

private:
  TFolderTreeModel& FModel;
  bool FAllocated;
  std::function<uint32_t(const engine::TMFT_RECORD&)> FColor;
  QPainter* FPainter = nullptr;
  TTreemapLabelTexts FTexts;
};

// Shortens text to width as one line the way a path is shortened: the middle gives way to
// "...", the part after the last "\\" stays as long as it fits.
QString PathEllipsis(const QString& text, const QFontMetrics& metrics, int width);

// The folder and free-space label: the blanks of the size part are "*" so the size stays
// whole; the text is shortened word-wise to the rectangle and drawn as one centred line.
void DrawWordWiseLabel(QPainter& painter, const QRect& rect, const QString& text);
// The same shortening without the drawing: the text as the label shows it.
QString WordWiseText(const QString& text, const QFontMetrics& metrics, int width);

// A file's label in rect: the name and " (size)" word-wrapped when they fit so (wrap true),
// else one line shortened in the middle with the size whole at its end.
struct TFileLabelText {
  QString text;
  bool wrap = true;
};
TFileLabelText FileLabelText(const QString& name, const QString& size, const QFontMetrics& metrics,
                             const QRect& rect);

}  // namespace quarnel::views
