// Where selected items are decides what the context menu lets act on them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include "mainwindow/TContextMenu.h"

namespace quarnel::mainwindow {

TEST(ContextMenuPlace, ByPathAndDisk) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString file = tmp.filePath("a.txt"), link = tmp.filePath("dangling");
  std::ofstream(file.toStdString()) << "x";
  ASSERT_EQ(::symlink("/nonexistent-quarnel-target", link.toLocal8Bit().constData()), 0);
  struct TCase {
    QString path;
    TItemPlace place;
  };
  const TCase cases[] = {
      {file, TItemPlace::OnDisk},
      {tmp.path(), TItemPlace::OnDisk},
      {link, TItemPlace::OnDisk},  // the link itself is there to act on
      {tmp.filePath("gone.txt"), TItemPlace::Missing},
      {"C:\\Users\\a.txt", TItemPlace::OtherComputer},
      {"c:", TItemPlace::OtherComputer},
      {"\\\\server\\share\\a.txt", TItemPlace::OtherComputer},
      {"Pixel 7/Internal shared storage/DCIM", TItemPlace::Device},
      {"Phone", TItemPlace::Device},
  };
  for (const TCase& c : cases) EXPECT_EQ(PlaceOfPath(c.path), c.place) << c.path.toStdString();

  // A selection can be acted on when some of it is on disk; otherwise its first item gives
  // the reason.
  EXPECT_EQ(PlaceOfSelection({"Phone/a", file}), TItemPlace::OnDisk);
  EXPECT_EQ(PlaceOfSelection({"Phone/a", "C:\\a"}), TItemPlace::Device);
  EXPECT_EQ(PlaceOfSelection({"C:\\a", "Phone/a"}), TItemPlace::OtherComputer);
  EXPECT_TRUE(PlaceReason(TItemPlace::OnDisk).isEmpty());
  for (TItemPlace p : {TItemPlace::Missing, TItemPlace::OtherComputer, TItemPlace::Device})
    EXPECT_FALSE(PlaceReason(p).isEmpty());
}

}  // namespace quarnel::mainwindow
