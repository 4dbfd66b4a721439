// The filter panel: shown with "Filter Scan Results", its controls usable only when no scan
// runs, and Apply Filter reachable after a scan, by the button and by Enter in a box.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "app/ui/MessageBox.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/scan/ReaderChoice.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"

namespace quarnel::mainwindow {
namespace {

// Owns one main window per test, together with the message box service that the window uses. The
// window is never shown, so tests ask isHidden(), which reflects the panel's own setting;
// isVisible() would be false under an unshown parent.
class FilterPanel : public ::testing::Test {
protected:
  // The order matters: widgets need an application object, and the box service must be in place
  // before the window exists, so that a box raised during construction already goes to Boxes.
  void SetUp() override {
    test::EnsureApp();
    app::SetMessageBoxService(&Boxes);
    w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
  }
  // The window goes first, so the service is still set while its destructor runs.
  void TearDown() override {
    w.reset();
    app::SetMessageBoxService(nullptr);
  }
  // Scans through the real button. The list is cut down to the choose-a-folder entry and the hook
  // answers with the given folder, so no dialog waits for a user. Callers read the results as soon
  // as this returns.
  void ScanFolder(const QString& folder) {
    w->cbDrive->clear();
    w->cbDrive->addItem("Choose a folder...", kSourceChooseFolder);
    w->cbDrive->setCurrentIndex(0);
    w->ScanHooks.PickScanFolder = [folder](const QString&) { return folder; };
    w->btnScan->click();
  }
  app::TMessageBoxRecorder Boxes;
  std::unique_ptr<TfrmQuarnelMain> w;
};

TEST_F(FilterPanel, ActionShowsAndHidesThePanel) {
  ASSERT_TRUE(w->actFilterScanResults->isEnabled());
  EXPECT_TRUE(w->panFilter->isHidden());
  w->actFilterScanResults->trigger();
  EXPECT_TRUE(w->actFilterScanResults->isChecked());
  EXPECT_FALSE(w->panFilter->isHidden());
  w->actFilterScanResults->trigger();
  EXPECT_TRUE(w->panFilter->isHidden());
}

TEST_F(FilterPanel, ClearEmptiesBothBoxes) {
  w->edFilterInclude->setText("*.txt");
  w->edFilterExclude->setText("tmp");
  w->btnClearFilters->click();
  EXPECT_TRUE(w->edFilterInclude->text().isEmpty());
  EXPECT_TRUE(w->edFilterExclude->text().isEmpty());
}

TEST_F(FilterPanel, EnableSetsApplyAloneOrTheWholePanel) {
  const std::vector<QWidget*> rest = {w->btnClearFilters,  w->edFilterInclude,  w->edFilterExclude,
                                      w->lblFilterInclude, w->lblFilterExclude, w->cbFilterInclude,
                                      w->cbFilterExclude};
  // Apply is the master switch: with the first argument false, the second has no effect and
  // everything is off. With true and false, only Apply is usable.
  w->EnableFilterControls(false, true);
  EXPECT_FALSE(w->btnApply->isEnabled());
  EXPECT_FALSE(w->actApplyFilter->isEnabled());
  for (QWidget* x : rest) EXPECT_FALSE(x->isEnabled()) << x->objectName().toStdString();
  w->EnableFilterControls(true, false);
  EXPECT_TRUE(w->btnApply->isEnabled());
  for (QWidget* x : rest) EXPECT_FALSE(x->isEnabled()) << x->objectName().toStdString();
  w->EnableFilterControls(true, true);
  for (QWidget* x : rest) EXPECT_TRUE(x->isEnabled()) << x->objectName().toStdString();
}

TEST_F(FilterPanel, ApplyIsOffUntilAScanThenFiltersTheResults) {
  EXPECT_FALSE(w->btnApply->isEnabled());
  test::TTempTree tree;
  tree.File("a/keep.txt", 100);
  tree.File("a/drop.bin", 5000);
  ScanFolder(QString::fromStdU16String(tree.Path()));
  ASSERT_NE(w->RootRecord(), nullptr);
  // 100 + 5000 bytes from the two files, added up through folder a to the root.
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 5100u);
  ASSERT_TRUE(w->btnApply->isEnabled());

  w->actFilterScanResults->trigger();
  w->edFilterInclude->setText("*.txt");
  emit w->edFilterInclude->returnPressed();  // Enter applies
  // Only keep.txt passes *.txt, so the root total drops to 100. Apply stays enabled, because the
  // results can be filtered again without a new scan.
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 100u);
  EXPECT_TRUE(w->btnApply->isEnabled());

  // With the panel hidden, Apply clears the filter again.
  w->actFilterScanResults->trigger();
  // The include box still holds *.txt here; it is the hidden panel that makes Apply ignore it and
  // bring back the full 5100.
  w->btnApply->click();
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 5100u);
}

// A bad filter in either box is told in the status line and its box marked; nothing is
// applied, so the results stay as they were, and a scan does not start with it.
TEST_F(FilterPanel, ABadFilterIsToldAndNothingApplied) {
  test::TTempTree tree;
  tree.File("a/keep.txt", 100);
  tree.File("a/drop.bin", 5000);
  ScanFolder(QString::fromStdU16String(tree.Path()));
  ASSERT_NE(w->RootRecord(), nullptr);
  w->actFilterScanResults->trigger();
  const QColor normal = w->edFilterExclude->palette().color(QPalette::Base);
  w->edFilterInclude->setText("*.txt");
  w->edFilterExclude->setText("<=1x");
  w->btnApply->click();
  EXPECT_EQ(w->lblStatus->text(), "Filter error at character 1: no size or date after the comparison");
  EXPECT_NE(w->edFilterExclude->palette().color(QPalette::Base), normal);
  EXPECT_EQ(w->edFilterInclude->palette().color(QPalette::Base), normal);
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 5100u);
  engine::PMFT_RECORD before = w->RootRecord();
  w->btnScan->click();
  EXPECT_EQ(w->RootRecord(), before);  // no scan ran
  // Mending the text clears the mark as it is typed; then Apply applies.
  w->edFilterExclude->setText("*.bin");
  EXPECT_EQ(w->edFilterExclude->palette().color(QPalette::Base), normal);
  w->btnApply->click();
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 100u);
}

TEST_F(FilterPanel, AnExpressionTooComplexIsAnErrorOnItsBoxNotAnEmptyResult) {
  test::TTempTree tree;
  const std::string many(30, 'a');
  tree.File("d/" + many + "!", 10);
  tree.File("d/" + many + "b!", 20);
  ScanFolder(QString::fromStdU16String(tree.Path()));
  ASSERT_NE(w->RootRecord(), nullptr);
  w->actFilterScanResults->trigger();
  // Every name matches, but finding that out backtracks beyond any limit.
  w->edFilterExclude->setText("/(?:(a+)+x)?!$/");
  w->btnApply->click();
  EXPECT_TRUE(w->lblStatus->text().contains("The expression is too complex")) << w->lblStatus->text().toStdString();
  EXPECT_TRUE(w->edFilterExclude->toolTip().contains("too complex"));
  EXPECT_TRUE(w->edFilterInclude->toolTip().isEmpty());
  // Nothing is hidden by a pass that could not be done.
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 30u);
  // Editing the box takes the mark away; a plain filter applies again.
  w->edFilterExclude->clear();
  emit w->edFilterExclude->textEdited(QString());
  EXPECT_TRUE(w->edFilterExclude->toolTip().isEmpty());
  w->edFilterInclude->setText("/a+b!$/");
  w->btnApply->click();
  EXPECT_EQ(w->RootRecord()->SubFoldersTotSize, 20u);

  // During a scan the same filter fails the scan: nothing loaded, the error on the status line.
  w->edFilterInclude->setText("/(a+)+$/");
  ScanFolder(QString::fromStdU16String(tree.Path()));
  EXPECT_TRUE(w->lblStatus->text().contains("The expression is too complex")) << w->lblStatus->text().toStdString();
  EXPECT_EQ(w->RootRecord(), nullptr);
  EXPECT_TRUE(w->edFilterInclude->toolTip().contains("too complex"));
}

}  // namespace
}  // namespace quarnel::mainwindow
