// The duplicate search's display: the controls it takes over while its worker runs and gives
// back, and how it ends.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "engine/rollup/TreeFixture.h"
#include "mainwindow/TDuplicateSearch.h"
#include "platform/text/FoldTable.h"
#include "tests/mainwindow/WaitUntil.h"

namespace quarnel::mainwindow {
namespace {

struct TControls {
  QProgressBar bar;
  QLabel status{"Ready"};
  QPushButton scan{"Scan"}, cancel{"Cancel"};
  TDuplicateSearch search{{&bar, &status, &scan, &cancel}, nullptr};
  std::vector<TDuplicateSearch::TEnd> ends;
  size_t groupsSeen = 0;
  TControls() {
    cancel.hide();
    search.SetPollInterval(1);
    QObject::connect(&search, &TDuplicateSearch::Ended, [this](TDuplicateSearch::TEnd end) {
      ends.push_back(end);
      if (search.Groups()) groupsSeen = search.Groups()->Count();
    });
  }
};

TEST(DuplicateSearch, TakesTheControlsWhileItRunsAndEndsOnce) {
  platform::InitializeFoldTable();
  engine::test::TTreeFixture f;
  engine::PMFT_RECORD root = f.Root(u"/r");
  f.File(root, u"x.bin", 10, 4096);
  f.File(root, u"x (1).bin", 10, 4096);
  f.RollUp();
  const std::vector<engine::TNTFS_FILES*> m{&f.R()};

  TControls c;
  c.search.Start(m, engine::dmNameSize, "Duplicate Files: Locate by Name, Size...");
  EXPECT_TRUE(c.search.Running());
  EXPECT_EQ(c.search.Mode(), engine::dmNameSize);
  EXPECT_EQ(c.status.text(), "Duplicate Files: Locate by Name, Size...");
  EXPECT_TRUE(c.scan.isHidden());
  EXPECT_FALSE(c.cancel.isHidden());
  EXPECT_TRUE(c.ends.empty());  // never from inside Start
  ASSERT_TRUE(quarnel::test::WaitUntil([&] { return !c.search.Running(); }));
  EXPECT_EQ(c.ends, std::vector<TDuplicateSearch::TEnd>{TDuplicateSearch::TEnd::Complete});
  EXPECT_EQ(c.groupsSeen, 1u);
  EXPECT_EQ(c.status.text(), "Ready");
  EXPECT_EQ(c.bar.value(), 100);
  EXPECT_FALSE(c.scan.isHidden());
  EXPECT_TRUE(c.cancel.isHidden());
  EXPECT_EQ(c.search.Groups(), nullptr);

  // Cancel wins even over a worker that got to the end first.
  c.search.Start(m, engine::dmNameSizeDate, "...");
  c.search.Cancel();
  ASSERT_TRUE(quarnel::test::WaitUntil([&] { return !c.search.Running(); }));
  EXPECT_EQ(c.ends.back(), TDuplicateSearch::TEnd::Cancelled);

  // Dropped: the controls come back, and no end is told.
  c.search.Start(m, engine::dmNameSize, "...");
  c.search.Drop();
  EXPECT_FALSE(c.search.Running());
  EXPECT_EQ(c.status.text(), "Ready");
  EXPECT_FALSE(c.scan.isHidden());
  QTest::qWait(20);
  EXPECT_EQ(c.ends.size(), 2u);
}

}  // namespace
}  // namespace quarnel::mainwindow
