// Column titles are not cut: the default widths and a larger font leave room for each title.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QWheelEvent>

#include "mainwindow/TfrmQuarnelMain.h"
#include "views/HeaderWidths.h"
#include "views/TExtListView.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::views {
namespace {

bool TitlesFit(const QHeaderView& h) {
  for (int i = 0; i < h.count(); ++i)
    if (!h.isSectionHidden(i) && h.sectionSize(i) < h.sectionSizeHint(i)) return false;
  return true;
}

TEST(HeaderWidths, SectionsAreWidenedToTheirTitlesOnly) {
  TFolderTreeView tree;
  QHeaderView& h = *tree.header();
  EXPECT_TRUE(TitlesFit(h));
  const int folderWidth = h.sectionSize(colFolder);
  QFont big = h.font();
  big.setPixelSize(30);
  h.setFont(big);
  ASSERT_FALSE(TitlesFit(h));  // "Allocated" at 30 pixels does not fit 90
  WidenSectionsToTitles(h);
  EXPECT_TRUE(TitlesFit(h));
  EXPECT_EQ(h.sectionSize(colFolder), folderWidth);  // wide enough already: kept
}

TEST(HeaderWidths, TheWindowsViewsFitTheirTitlesAtALargerFont) {
  mainwindow::TfrmQuarnelMain w{mainwindow::TMainWindowStart()};
  for (QTreeView* v : {w.vst, w.vstFiles, w.vstExt}) EXPECT_TRUE(TitlesFit(*v->header())) << v->objectName().toStdString();
  // Ctrl and the wheel make the views' font larger.
  for (int i = 0; i < 12; ++i) w.FormMouseWheel(120, true);
  for (QTreeView* v : {w.vst, w.vstFiles, w.vstExt}) EXPECT_TRUE(TitlesFit(*v->header())) << v->objectName().toStdString();
}

}  // namespace
}  // namespace quarnel::views
