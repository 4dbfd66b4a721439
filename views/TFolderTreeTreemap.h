#pragma once
// The treemap drawing walk's tree over the folder tree's nodes: children in the tree's order
// (made on demand), each drawn node's rectangle cached in its node data, labels painted with
// Qt text over the image the walk shades. GUI thread only; the tree must stay in one sort for
// the whole walk.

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

class TFolderTreeTreemap {
public:
  using Node = TTreeNode*;

  TFolderTreeTreemap(TFolderTreeModel& model, bool allocated,
                     std::function<uint32_t(const engine::TMFT_RECORD&)> color)
      : FModel(model), FAllocated(allocated), FColor(std::move(color)) {}

  // Labels go through painter (nullptr: none) in font and colour 0x00BBGGRR.
  void SetLabels(QPainter* painter, TTreemapLabelTexts texts) {
    FPainter = painter;
    FTexts = std::move(texts);
  }
  // Called for every node left out for being under one pixel.
  std::function<void(Node)> OnSkipped;
  // Written into every rectangle this walk places, so older ones can be told apart.
  uint32_t DrawingStamp = 0;

  bool HasChildNodes(Node n);
  void ListChildren(Node n, std::vector<Node>& kids, std::vector<uint64_t>& sizes) const;
  bool IsFileNode(Node n) const { return n->Data.IsFileNode; }
  void StoreRect(Node n, const engine::TTreemapRect* rect);
  uint32_t FileColor(Node n) const { return FColor(*n->Data.MFTRec); }
  void FolderLabel(Node n, const engine::TLabelRect& r);
  void FileLabel(Node n, const engine::TLabelRect& r);
  void Skipped(Node n) {
    if (OnSkipped) OnSkipped(n);
  }

  uint64_t SizeOf(const engine::TMFT_RECORD& r) const {
    return FAllocated ? r.SubFoldersTotSizeAlloc : r.SubFoldersTotSize;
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
