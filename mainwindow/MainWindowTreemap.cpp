// The treemap drawing: the picture of all sources side by side (each optionally followed by
// its free space) or of the zoomed node, drawn into a 24-bit image on the GUI thread and
// shown in the treemap area or saved as a PNG file.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

#include "engine/records/RecordOps.h"
#include "engine/treemap/TreemapWalk.h"
#include "mainwindow/ColorMath.h"
#include "mainwindow/QtColor.h"
#include "mainwindow/SourceKind.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "views/TFolderTreeModel.h"
#include "views/TFolderTreeTreemap.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {

namespace {

constexpr uint32_t kGreyColor = 0xE0E0E0;
constexpr uint32_t kLabelColor = 0xDDDDDD;

// QChar and char16_t are both one UTF-16 unit, which allows the cast. The length is passed along,
// so the view needs no terminating zero, and the QString holds its own copy.
QString ToQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

// A length at 96 dpi at the density ppi.
int ScaleTo(int length, int ppi) { return int((int64_t(length) * ppi + 48) / 96); }

// A source of this many records or more shows the drawing's progress.
constexpr size_t kProgressRecordCount = 1000000;

}  // namespace

// Called from resize and density handlers, which must not see an exception.
void TfrmQuarnelMain::RedrawTreemap() {
  // With both flags false DrawTreemap stops early unless the size differs from the last drawing,
  // which keeps repeated resize events cheap.
  Guarded([this] { RedrawTreemap(false, false); });
}

void TfrmQuarnelMain::WireTreemap() { WireTreemapInput(); }

// The label is found by its object name; if there is none, the caption is dropped.
void TfrmQuarnelMain::SetTreemapCaption(const QString& caption) {
  if (auto* label = panTreemapLabel->findChild<QLabel*>(QStringLiteral("lblTreemapCaption")))
    label->setText(caption);
}

// The buttons are updated first because the next line reads sbUnzoom: free space is drawn only
// while the treemap is not zoomed.
void TfrmQuarnelMain::RedrawTreemap(bool rebuild, bool force) {
  UpdateZoomButtons();
  DrawTreemap(actShowFreeSpace->isChecked() && sbUnzoom->isHidden(), rebuild, force, 0, 0, QString(), false);
}

// Root nodes are the direct children of the invisible root, so only that level is searched. Null
// means the record has no node there.
views::TTreeNode* TfrmQuarnelMain::FindRootNode(const engine::TMFT_RECORD* record) const {
  views::TFolderTreeModel& model = FolderTree().Model();
  for (views::TTreeNode* n : model.InvisibleRoot()->Kids)
    if (n->Data.MFTRec == record) return n;
  return nullptr;
}

// Expects a path with a trailing separator: "/data/" is looked up as "/data". Without a match the
// argument comes back unchanged, and SetupFolderTree compares for exactly that to tell that no
// caption was found.
QString TfrmQuarnelMain::GetDriveCaption(const QString& folderName) const {
  const int selected = cbDrive->currentIndex();
  if (selected < 0) return folderName;
  const auto kind = TSourceEntryKind(cbDrive->itemData(selected, kSourceKindRole).toInt());
  if (!IsDriveKind(kind) && kind != TSourceEntryKind::SeveralSources) return folderName;
  // The folder without its separator names the drive by its mount point ("/" stays "/").
  QString root = folderName;
  if (root.size() > 1) root.chop(1);
  for (int i = 0; i < cbDrive->count(); ++i) {
    const auto k = TSourceEntryKind(cbDrive->itemData(i, kSourceKindRole).toInt());
    if (IsDriveKind(k) && cbDrive->itemData(i, kSourceRootRole).toString() == root)
      return cbDrive->itemText(i);
  }
  return folderName;
}

// Draws either to the screen, when fileName is empty, or to a file. The sizes are settled and the
// image made first, then the tree is put in order and walked, and last the picture is shown or
// saved. Two local objects undo the temporary changes on each way out, exceptions included.
void TfrmQuarnelMain::DrawTreemap(bool showFreeSpace, bool rebuildStats, bool force, int width, int height,
                                  const QString& fileName, bool grey) {
  // A drawing processes pending events; one asked for meanwhile is dropped, so the saved
  // palette, the tree's sort and its update state are never saved twice.
  if (FTreemapDrawing) return;
  FTreemapDrawing = true;
  const engine::TTM_PALLETE savedPalette = tm_pallete;
  const float savedIs = tm_Is;
  // Puts back the palette and light value that a grey drawing replaces, and frees the way for the
  // next drawing. After a grey one the colour cache is emptied too, or grey entries would show up
  // in the next coloured picture.
  struct TRestore {
    TfrmQuarnelMain* w;
    engine::TTM_PALLETE palette;
    float is;
    bool grey = false;
    ~TRestore() {
      w->tm_pallete = palette;
      w->tm_Is = is;
      if (grey) w->GFC.Reset();
      w->FTreemapDrawing = false;
    }
  } restore{this, savedPalette, savedIs};

  // A lambda because the answer can change: it is asked again after processEvents.
  auto noResults = [this] {
    return ScanInProgress || ClosingFlag ||
           std::none_of(m.begin(), m.end(), [](const auto& r) { return bool(r); });
  };
  if (noResults()) return;
  const bool toScreen = fileName.isEmpty();
  if (toScreen) {
    // The picture has the screen's own pixels, so it stays sharp at any scale.
    const QSize size = pbTreemap->DeviceSize();
    width = size.width();
    height = size.height();
    if (panTreemap->isHidden() && panExt->isHidden()) return;
  }
  // The image's pixels are the screen's: 96-dpi lengths grow with its density.
  iTREEMAPTEXTHEIGHT = ScaleTo(12, CurrentPPI);
  // ScaleTo rounds to the nearest pixel by adding half of 96: a length of 12 at 144 ppi is (1728 +
  // 48) / 96 = 18.
  iTREEMAPTEXTMINWIDTH = ScaleTo(80, CurrentPPI);

  // A rebuild of the statistics draws even at an unchanged size; otherwise the same size without
  // force ends here.
  if (rebuildStats)
    BuildExtSizes();
  else if (width == LastTreemapWidth && height == LastTreemapHeight && !force)
    return;
  if (ExtSizesTop12().size() < 12) return;
  if (toScreen && panTreemap->isHidden()) return;
  // Below one pixel there is no picture to make.
  if (width < 1 || height < 1) return;
  if (toScreen) {
    // Remembered for screen drawings only, so saving a picture does not make the next resize
    // believe the screen is up to date.
    LastTreemapWidth = width;
    LastTreemapHeight = height;
    pbTreemap->ClearPicture();
    QApplication::processEvents();
    // The events may have started a scan or closed the window.
    if (noResults()) return;
  }

  QImage image(width, height, QImage::Format_BGR888);
  if (image.isNull())
    throw std::runtime_error("treemap image of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels could not be made");
  // The walk writes straight into the image's memory. Rows are padded to four bytes, so the stride
  // has to come from bytesPerLine: at a width of 101, 303 bytes of pixels take 304.
  const engine::TBgrImage bits{image.bits(), width, height, ptrdiff_t(image.bytesPerLine())};
  // On screen a frame of 4 pixels stays in colour 0 around the drawing, so an 800 x 600 picture is
  // drawn from (4, 4) to (796, 596). A saved picture has no frame.
  const int b = toScreen ? 4 : 0;
  engine::FillImageRect(bits, 0, 0, width, height, 0);
  engine::FillImageRect(bits, b, b, width - b, height - b, ScaleColorLuminance(tm_pallete[12], 0.8));
  const engine::TctRectangle drawRect{float(b), float(width - b), float(b), float(height - b)};
  FreeSpaceRect.clear();
  // Nodes and free-space rectangles get this stamp, which ties their positions to this drawing and
  // sets them apart from those of earlier ones.
  const uint32_t stamp = TreemapNav.BeginDrawing();
  TreemapNav.FreeSpaceStamp = stamp;

  // The walk follows the tree's order, which must be largest first while it runs.
  views::TFolderTreeModel& model = FolderTree().Model();
  vst->setUpdatesEnabled(false);
  // Declared after the other restore object, so it runs first. A column of -1 means the order was
  // already usable and nothing is sorted back; the view's updates, off so the temporary order is
  // not painted, are turned on in both cases.
  struct TSortRestore {
    views::TFolderTreeModel& model;
    QTreeView* view;
    int column = -1;
    Qt::SortOrder order = Qt::DescendingOrder;
    ~TSortRestore() {
      if (column >= 0) model.sort(column, order);
      view->setUpdatesEnabled(true);
    }
  } sortRestore{model, vst};
  // Descending by percent, size or allocated already puts the largest first. Any other order, such
  // as ascending by size, is replaced by allocated descending for the time of the drawing.
  const int sortColumn = model.SortColumn();
  if (model.SortDirection() != Qt::DescendingOrder ||
      (sortColumn != views::colPercent && sortColumn != views::colSize &&
       sortColumn != views::colAllocated)) {
    sortRestore.column = sortColumn;
    sortRestore.order = model.SortDirection();
    model.sort(views::colAllocated, Qt::DescendingOrder);
  }

  engine::TCushionLight light = CushionLight();
  // The cache is emptied after the palette is filled, so no colour from before is reused. The
  // background was painted earlier and keeps its normal colour.
  if (grey) {
    tm_pallete.fill(kGreyColor);
    light = light.Grey();
    tm_Is = light.Is;
    GFC.Reset();
    restore.grey = true;
  }
  const bool allocated = actShowAllocatedSize->isChecked();

  QPainter painter(&image);
  QFont font(this->font().family());
  // Labels use 80% of the scaled label font: 13 pixels at 96 ppi give 10.4, cut to 10. The lower
  // bound of 1 is needed because Qt rejects a pixel size of 0.
  font.setPixelSize(std::max(1, int(0.8 * ScaleTo(QFontInfo(lblSelect->font()).pixelSize(), CurrentPPI))));
  painter.setFont(font);
  painter.setPen(TColorToQColor(kLabelColor));
  // The walk's threads colour files each through a cache of their own.
  const engine::TFileColorChoice colors{bColorBySize, &tm_pallete, &FExtSizesTop12, &FExtColorsFixed};
  views::TFolderTreeTreemap tree(model, allocated, nullptr, &colors);
  tree.DrawingStamp = stamp;
  if (actShowTreemapFilenames->isChecked()) {
    views::TTreemapLabelTexts texts;
    texts.FormatSize = [this](uint64_t n) { return FormatSize(n); };
    texts.GetDriveCaption = [this](const QString& name) { return GetDriveCaption(name); };
    tree.SetLabels(&painter, texts);
  }
  engine::TTreemapDrawOptions options;
  options.Labels = actShowTreemapFilenames->isChecked();
  options.TextHeight = iTREEMAPTEXTHEIGHT;
  options.TextMinWidth = iTREEMAPTEXTMINWIDTH;
  engine::TTreemapWalk<views::TFolderTreeTreemap> walk(tree, bits, light, options);
  std::vector<views::TTreeNode*> drawnRoots;

  const QString savedStatus = lblStatus->text();
  const int savedTag = FProgressBar.Tag;
  const int savedPosition = ProgressBar1->value();

  if (TreemapRoot) {
    const engine::TMFT_RECORD& rec = *TreemapRoot->Data.MFTRec;
    const QString path = ToQString(engine::GetRecordPath(rec));
    QString caption;
    if (TreemapRoot->Data.IsFileNode) {
      // A file node stands for the files directly in its folder, so the caption counts them, as in
      // "[12 files in /data]". The three texts go into one arg call, which keeps a percent sign in
      // the path from being taken for a place marker.
      const int32_t n = rec.ThisFolderNumFiles();
      caption = QStringLiteral("[%1 %2 %3]")
                    .arg(QLocale().toString(qlonglong(n)),
                         n == 1 ? Translate("file in") : Translate("files in"), path);
    } else {
      caption = u'[' + path + u']';
    }
    SetTreemapCaption(caption);
    walk.DrawNode(true, {TreemapRoot, nullptr}, drawRect, engine::kRidgeHeight, engine::kRidgeDecay, {});
    views::TTreemapNavigation::PlaceNode(TreemapRoot, drawRect, stamp);
    drawnRoots.push_back(TreemapRoot);
  } else {
    // A first pass adds up all sources, because each strip's width is a share of the common total.
    // A source drawn with free space counts with its whole capacity, so its used and free parts
    // together fill that share.
    uint64_t totalAlloc = 0, totalSize = 0;
    QString caption;
    for (size_t i = 0; i < m.size(); ++i) {
      if (!m[i] || !m[i]->MFTRoot) continue;
      const engine::TDiskSizeInfo* d = i < ds.size() ? &ds[i] : nullptr;
      if (showFreeSpace && d && d->hastotalandfreespace) {
        totalAlloc += d->totalspace;
        totalSize += d->totalspace;
      } else {
        totalAlloc += m[i]->MFTRoot->SubFoldersTotSizeAlloc;
        totalSize += m[i]->MFTRoot->SubFoldersTotSize;
      }
      caption += u'[' + ToQString(engine::GetRecordPath(*m[i]->MFTRoot)) + QStringLiteral("] ");
    }
    caption = caption.trimmed();
    SetTreemapCaption(caption);
    const uint64_t total = allocated ? totalAlloc : totalSize;
    const float fullWidth = drawRect.x2 - drawRect.x1;
    float nextX = drawRect.x1;
    // Sized to m, not to the sources drawn, so the index stays the source's own and a skipped one
    // leaves an empty rectangle.
    if (showFreeSpace) FreeSpaceRect.assign(m.size(), engine::TctRectangle{});
    for (size_t i = 0; i < m.size(); ++i) {
      if (!m[i] || !m[i]->MFTRoot) continue;
      const engine::TMFT_RECORD& root = *m[i]->MFTRoot;
      const engine::TDiskSizeInfo* d = i < ds.size() ? &ds[i] : nullptr;
      const bool withFree = showFreeSpace && d && d->hastotalandfreespace;
      // Taking the smaller of free and total keeps the unsigned subtraction from wrapping when the
      // free space is reported larger than the capacity; the used size is then 0.
      const uint64_t size = withFree    ? d->totalspace - std::min(d->freespace, d->totalspace)
                            : allocated ? root.SubFoldersTotSizeAlloc
                                        : root.SubFoldersTotSize;
      engine::TctRectangle strip{nextX, nextX, drawRect.y1, drawRect.y2};
      // With 792 pixels to share, 300 of a total of 500 come to 475.2 before TruncPixel. A total
      // of 0 leaves the strip without width and avoids the division.
      if (total > 0) strip.x2 = nextX + float(engine::TruncPixel(fullWidth * (double(size) / double(total))));
      if (withFree) {
        engine::TctRectangle& fr = FreeSpaceRect[i];
        fr.x1 = strip.x2 + 1;
        fr.x2 = fr.x1;
        if (total > 0)
          fr.x2 = fr.x1 + float(engine::TruncPixel(fullWidth * (double(d->freespace) / double(total))));
        // The single pixels between strips add to the widths, so the last free-space strip could
        // run past the image without this limit.
        fr.x2 = std::min(fr.x2, float(width - 1));
        fr.y1 = strip.y1;
        fr.y2 = strip.y2;
        engine::TCushionSurface s;
        engine::RidgeStep(s, engine::kRidgeHeight * engine::kRidgeDecay, fr);
        engine::RidgeStep(s, engine::kRidgeHeight * engine::kRidgeDecay, fr);
        engine::DrawCushion(bits, fr, s, ScaleColorLuminance(tm_pallete[12], 2.0), light);
        const int left = engine::TruncPixel(fr.x1), top = engine::TruncPixel(fr.y1);
        const int w = engine::TruncPixel(fr.x2 - fr.x1), h = engine::TruncPixel(fr.y2 - fr.y1);
        if (options.Labels && h > iTREEMAPTEXTHEIGHT && w >= iTREEMAPTEXTMINWIDTH) {
          QString free = FormatSize(d->freespace);
          // Without a space the size is one word for the word-wise drawing: "12 GB" becomes
          // "12*GB".
          free.replace(u' ', u'*');
          views::DrawWordWiseLabel(
              painter, QRect(QPoint(left + 4, top), QPoint(left + w - 3, top + iTREEMAPTEXTHEIGHT - 1)),
              Translate("Free Space") + QStringLiteral(" [") + ToQString(d->itempath) + QStringLiteral("] ") +
                  free);
        }
        nextX = fr.x2 + 1;
      } else {
        nextX = strip.x2 + 1;
      }
      Treemaphovernode = nullptr;
      views::TTreeNode* node = FindRootNode(&root);
      if (m[i]->FFileList.size() > kProgressRecordCount) {
        lblStatus->setText(Translate("Drawing Treemap") + QStringLiteral("..."));
        ProgressBar1->setValue(0);
        FProgressBar.Tag = 0;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The count starts at 1 for each source; skipped subtrees count all their records.
        uint64_t counter = 1;
        const uint64_t records = m[i]->FFileList.size();
        tree.OnSkipped = [&](uint64_t skipped) {
          counter += skipped;
          // With 2000000 records and a counter of 500000 this gives 25. The bar moves only after a
          // change of 20 points or more, which keeps event processing rare.
          const int percent = int(counter * 100 / records);
          if (std::abs(percent - FProgressBar.Tag) >= 20) {
            FProgressBar.Tag = percent;
            ProgressBar1->setValue(percent);
            // No user input in between: it could free the nodes being walked.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
          }
        };
      } else {
        // Drops the previous source's callback, which refers to variables of a loop turn that has
        // ended.
        tree.OnSkipped = nullptr;
      }
      walk.DrawNode(true, {node, nullptr}, strip, engine::kRidgeHeight, engine::kRidgeDecay, {});
      views::TTreemapNavigation::PlaceNode(node, strip, stamp);
      drawnRoots.push_back(node);
    }
  }
  // Ended before the image is shared or saved, so no painter is active on it any more.
  painter.end();

  if (toScreen) {
    FTreemapImage = image;
    views::TTreemapNavigation::TDrawingLayout layout;
    layout.Allocated = allocated;
    // Read while the temporary sort is still in force, so the layout records the order the picture
    // was really drawn in, not the one the user gets back afterwards.
    layout.Column = model.SortColumn();
    layout.Descending = model.SortDirection() == Qt::DescendingOrder;
    layout.Options = options;
    TreemapNav.SetDrawingLayout(stamp, model, layout, drawnRoots, tree.LevelsOfRows);
    // Only a screen drawing becomes the shown one; a saved picture leaves navigation on the
    // picture still on the screen.
    TreemapNav.SetShownDrawing(stamp);
    ActiveTreemap = true;
    pbTreemap->SetPicture(image);
  } else {
    // Written whole or not at all; the caller shows what failed.
    LastTreemapFileError = SaveImageWhole(image, fileName);
  }
  // The progress messages above overwrite the status text and the bar, so both return to what they
  // showed before the drawing.
  lblStatus->setText(savedStatus);
  ProgressBar1->setValue(savedPosition);
  FProgressBar.Tag = savedTag;
}

}  // namespace quarnel::mainwindow
