// The painted tree in the light and the dark look: bars, shading and text where they belong.
// With QUARNEL_SCREENSHOT_DIR set, the two pictures are also written there as PNG files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>

#include "tests/views/TreeViewFixture.h"
#include "views/TFolderTreeDelegate.h"

namespace quarnel::views::test {
namespace {

QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
  p.setColor(QPalette::Base, QColor(0x19, 0x19, 0x19));
  p.setColor(QPalette::AlternateBase, QColor(0x28, 0x28, 0x28));
  p.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
  p.setColor(QPalette::Button, QColor(0x2D, 0x2D, 0x2D));
  p.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
  p.setColor(QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  return p;
}

QImage Shot(bool dark, const char* file) {
  TSample s;
  s.c->DOSAttrib = 0x800;  // compressed
  s.dd->DoNotCountFlag = true;
  TTreeWindow w;
  std::unique_ptr<QStyle> style(QStyleFactory::create("Fusion"));
  w.vst.setStyle(style.get());
  w.vst.setPalette(dark ? DarkPalette() : style->standardPalette());
  w.model().Display.DarkThemeActive = dark;
  w.model().Display.TreeAltRowColors = 1;
  w.model().Display.FileTypeIcon = [&w](const QString&) {
    return w.vst.style()->standardIcon(QStyle::SP_FileIcon);
  };
  w.m.push_back(std::unique_ptr<engine::TNTFS_FILES>(&s.f.R()));
  w.loading->LoadTree();
  w.vst.resize(1000, 320);
  w.ExpandAll();
  w.vst.SortTree(colAllocated, Qt::DescendingOrder);
  w.vst.MarkDeletedSubtree(w.Child(w.TopNode(), "empty"));
  w.vst.setCurrentIndex(w.model().IndexOf(w.Child(w.TopNode(), "sub")));
  w.vst.show();
  QApplication::processEvents();
  const QImage img = w.vst.grab().toImage();
  if (const QByteArray dir = qgetenv("QUARNEL_SCREENSHOT_DIR"); !dir.isEmpty())
    img.save(QDir(QString::fromLocal8Bit(dir)).filePath(file));
  w.loading->FreeFileNodes();
  (void)w.m.back().release();
  w.vst.setStyle(nullptr);
  return img;
}

TEST(FolderTreeLook, LightAndDark) {
  for (bool dark : {false, true}) {
    const QImage img = Shot(dark, dark ? "quarnel-tree-dark.png" : "quarnel-tree-light.png");
    ASSERT_FALSE(img.isNull());
    // The background is light or dark as asked, and the depth bars are drawn.
    int darkPixels = 0, bluish = 0, grey = 0;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) {
        const QColor c = img.pixelColor(x, y);
        if (c.lightness() < 60) ++darkPixels;
        if (c.blue() > 200 && c.red() < 170 && c.red() > 100) ++bluish;
        if (std::abs(c.red() - c.blue()) < 8 && c.red() > 70 && c.red() < 140) ++grey;
      }
    const int total = (img.width() / 2) * (img.height() / 2);
    if (dark) {
      EXPECT_GT(darkPixels, total / 2);
      EXPECT_GT(grey, 100);  // the bars turn grey in the dark look
    } else {
      EXPECT_LT(darkPixels, total / 4);
      EXPECT_GT(bluish, 100);  // the light look's blue bars
    }
  }
}

TEST(FolderTreeLook, DepthColours) {
  // The colours as the bars use them: entry minus 0x3030, cycling every six levels.
  EXPECT_EQ(DepthBarColor(0), 0xFFA49Du);
  EXPECT_EQ(DepthBarColor(5), 0xFF7043u);
  EXPECT_EQ(DepthBarColor(9), DepthBarColor(3));
}

}  // namespace
}  // namespace quarnel::views::test
