#pragma once
// The treemap drawing walk's tree in the folder tree's order: a level whose rows are made
// (and in order) is walked over its rows, which take their rectangles; any other is listed
// from the records as its rows would be (the tree's sort and file groups), so a drawing makes
// no rows and runs on several threads, and the navigation gives such rows their rectangles
// when it looks inside. Labels are painted with Qt text over the image the walk shades.
// Started on the GUI thread; the tree must stay in one sort for the whole walk.

#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/treemap/TreemapColors.h"
#include "engine/treemap/TreemapWalk.h"
#include "views/TFolderTreeModel.h"

class QPainter;

namespace quarnel::views {

// Texts of the labels, from the window.
struct TTreemapLabelTexts {
  std::function<QString(uint64_t count)> FormatSize;
  std::function<QString(const QString& folderName)> GetDriveCaption;  // name with its separator
};

// What the walk visits: a row, or a record without one: a folder, a file, or (Group) a
// folder's file group. A drawing makes no rows; the navigation makes them when it looks
// inside.
struct TTreemapItem {
  TTreeNode* Node = nullptr;
  const engine::TMFT_RECORD* Rec = nullptr;
  bool Group = false;
  explicit operator bool() const { return Node || Rec; }
  bool IsGroup() const { return Node ? Node->Data.IsFileNode : Group; }
  // The record whose children the item lists: a group's is its folder.
  const engine::TMFT_RECORD* Lister() const {
    if (!Node) return Rec;
    return Node->Data.IsFileNode ? Node->Data.NodeParent : Node->Data.MFTRec;
  }
  // The record shown; a group's folder for a group below the first item.
  const engine::TMFT_RECORD& Shown() const { return Node ? *Node->Data.MFTRec : *Rec; }
};

class TFolderTreeTreemap {
public:
  using Node = TTreemapItem;

  // color (0x00BBGGRR) is called from the drawing's threads at once; with choice set, the
  // files' colours come from it instead, through a cache per thread.
  TFolderTreeTreemap(const TFolderTreeModel& model, bool allocated,
                     std::function<uint32_t(const engine::TMFT_RECORD&)> color,
                     const engine::TFileColorChoice* choice = nullptr)
      : FModel(model),
        FAllocated(allocated),
        FColor(std::move(color)),
        FChoice(choice),
        FColumn(model.SortColumn()),
        FDescending(model.SortDirection() == Qt::DescendingOrder) {}

  // Labels go through painter (nullptr: none) in font and colour 0x00BBGGRR.
  void SetLabels(QPainter* painter, TTreemapLabelTexts texts) {
    FPainter = painter;
    FTexts = std::move(texts);
  }
  // Called with the records of the sub-trees left out for being under one pixel (a group
  // counts none), on the drawing's own thread: those of other threads as each ends.
  std::function<void(uint64_t records)> OnSkipped;
  // Written into every rectangle this walk gives a row, so older ones can be told apart.
  uint32_t DrawingStamp = 0;
  // The rows whose children's rows the walk laid out (made and in its order): the others'
  // children are listed from the records, and laid out again when the navigation looks.
  std::vector<TTreeNode*> LevelsOfRows;

  bool HasChildNodes(Node n);
  void ListChildren(Node n, std::vector<Node>& kids, std::vector<uint64_t>& sizes);
  bool IsFileNode(Node n) const { return n.IsGroup(); }
  void StoreRect(Node n, const engine::TTreemapRect* rect);
  uint32_t FileColor(Node n);
  void FolderLabel(Node n, const engine::TLabelRect& r);
  void FileLabel(Node n, const engine::TLabelRect& r);
  void Skipped(Node n);
  TFolderTreeTreemap Fork() const;
  void Join(TFolderTreeTreemap& fork);

  // What a child shows in its parent's layout: its size, and whether it gets a place.
  static uint64_t SizeOf(const TFolderTreeModel::TRecordKid& k, bool allocated) {
    const engine::TMFT_RECORD& r = *k.Record;
    if (k.Group) return allocated ? r.ThisFolderTotSizeAlloc() : r.ThisFolderTotSize();
    return allocated ? r.SubFoldersTotSizeAlloc : r.SubFoldersTotSize;
  }
  static bool Shown(const TFolderTreeModel::TRecordKid& k, bool allocated) {
    return SizeOf(k, allocated) > 0 && !(allocated && k.Record->DoNotCountFlag);
  }

private:
  bool UsesRows(const TTreeNode* n) const;
  // The children of n as its rows would list them; the last listing is kept, as the walk
  // asks whether an item has children just before it lists them.
  std::span<const TFolderTreeModel::TRecordKid> Listed(Node n);

  const TFolderTreeModel& FModel;
  bool FAllocated;
  std::function<uint32_t(const engine::TMFT_RECORD&)> FColor;
  const engine::TFileColorChoice* FChoice;
  int FColumn;
  bool FDescending;
  engine::TFileColorCache FCache;
  TLevelScratch FScratch;
  std::span<const TFolderTreeModel::TRecordKid> FListed;
  Node FListedFor;
  uint64_t FSkipped = 0;  // a fork's
  bool FIsFork = false;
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
