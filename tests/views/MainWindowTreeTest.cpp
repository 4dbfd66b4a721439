// The folder tree inside the main window: Apply Filter through its action and the status bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "mainwindow/TfrmQuarnelMain.h"
#include "tests/views/TreeViewFixture.h"
#include "tests/views/WindowAccess.h"

namespace quarnel::mainwindow {

namespace {

using views::test::TSample;

TEST(MainWindowTree, ApplyFilterActionReloadsTheTree) {
  TSample s;
  auto w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
  auto& m = TfrmQuarnelMainTestAccess::m(*w);
  m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
  views::TFolderTreeView& tree = w->FolderTree();
  ASSERT_EQ(static_cast<QTreeView*>(&tree), w->vst);
  w->TreeLoading().LoadTree();
  EXPECT_EQ(tree.Model().rowCount(tree.Model().index(0, 0)), 4);

  w->show();
  w->btnScan->setEnabled(true);
  w->actApplyFilter->setEnabled(true);
  w->actFilterScanResults->setChecked(true);
  w->edFilterInclude->setText("*.bin");
  w->rbMatchFilenameFilter->setChecked(true);
  w->actApplyFilter->trigger();
  const QModelIndex root = tree.Model().index(0, 0);
  ASSERT_EQ(tree.Model().rowCount(root), 2);  // sub (holding deep.bin) and top.bin
  EXPECT_TRUE(w->btnApply->isEnabled());

  // The selection summary lands in the status bar's first panel.
  tree.setCurrentIndex(tree.Model().index(0, 0, root));
  ASSERT_FALSE(w->sbTreePanels.empty());
  EXPECT_TRUE(w->sbTreePanels[0]->text().startsWith("Selected Files: 1"))
      << w->sbTreePanels[0]->text().toStdString();

  // Applying again reloads the tree with nothing selected: the summary goes with the rows.
  w->edFilterInclude->setText("");
  w->actApplyFilter->trigger();
  EXPECT_EQ(w->sbTreePanels[0]->text(), "");
  EXPECT_EQ(tree.Model().rowCount(tree.Model().index(0, 0)), 4);

  // During a scan (Scan hidden) Apply Filter does nothing.
  w->edFilterInclude->setText("*.bin");
  w->actApplyFilter->trigger();
  EXPECT_EQ(tree.Model().rowCount(tree.Model().index(0, 0)), 2);
  w->btnScan->hide();
  w->edFilterInclude->setText("");
  w->actApplyFilter->trigger();
  EXPECT_EQ(tree.Model().rowCount(tree.Model().index(0, 0)), 2);

  w->TreeLoading().FreeFileNodes();
  (void)m.back().release();  // the fixture owns its reader
  w.reset();
}

}  // namespace
}  // namespace quarnel::mainwindow
