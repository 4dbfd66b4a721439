/*
 * Checks three pieces of user interface drawing: grey conversion and combo items, an icon style
 * that greys disabled icons, and the fonts of a dialog. The drawing tests paint into small images
 * and compare single pixels with colours worked out by hand, so they need no visible window. The
 * font test builds an unshown form with an inheriting label, widgets with their own fonts and a
 * nested label, then runs ApplyDialogFont once and looks at what changed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/ui/DialogFont.h"
#include "app/ui/StyledDrawing.h"
#include "app/ui/TGreyDisabledIconStyle.h"

using namespace quarnel::app;

// The weights are 0.3 for red, 0.6 for green and 0.1 for blue. A sum ending in exactly one half
// goes to the even neighbour, so 76.5 gives 76 but 25.5 gives 26. Alpha passes through unchanged.
TEST(ColorToGrey, WeightsAndRoundsHalvesToEven) {
  struct Case {
    QColor in;
    int grey;
  } cases[] = {
      {QColor(0, 255, 0), 153},                                                  // 0.6 x 255 = 153
      {QColor(255, 0, 0), 76},                                                   // 76.5 -> 76, the even one
      {QColor(0, 0, 255), 26},                                                   // 25.5 -> 26 (even)
      {QColor(255, 255, 255), 255}, {QColor(0, 0, 0), 0}, {QColor(1, 0, 0), 0},  // 0.3
      {QColor(5, 0, 0), 2},                                                      // 1.5 -> 2
      {QColor(15, 0, 0), 4},                                                     // 4.5 -> 4
      {QColor(10, 20, 30), 18},                                                  // 3 + 12 + 3
  };
  for (const auto& c : cases) {
    const QColor g = ColorToGrey(c.in);
    EXPECT_EQ(g.red(), c.grey) << c.in.name().toStdString();
    EXPECT_EQ(g.green(), c.grey);
    EXPECT_EQ(g.blue(), c.grey);
  }
  EXPECT_EQ(ColorToGrey(QColor(0, 255, 0, 100)).alpha(), 100);
}

TEST(StyledCombo, DrawsItemInPaletteColours) {
  QComboBox combo;
  combo.addItems({QStringLiteral("first"), QStringLiteral("WWWW")});
  // Active and Disabled get different colours, so a pixel shows which group was used.
  QPalette pal = combo.palette();
  pal.setColor(QPalette::Active, QPalette::Base, QColor(10, 20, 30));
  pal.setColor(QPalette::Active, QPalette::Text, QColor(250, 250, 0));
  pal.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 200));
  pal.setColor(QPalette::Disabled, QPalette::Base, QColor(90, 90, 90));
  pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 250, 0));
  combo.setPalette(pal);

  const auto draw = [&](QStyle::State state) {
    QImage image(120, 30, QImage::Format_RGB32);
    // White is not among the colours set above, so a background pixel left unpainted stands out.
    image.fill(Qt::white);
    QPainter p(&image);
    DrawStyledComboItem(p, combo, 1, QRect(0, 0, 120, 30), state);
    p.end();
    return image;
  };
  // Only an exact match counts; blended edge pixels of the glyphs do not, so the text needs at
  // least one fully covered pixel.
  const auto hasColor = [](const QImage& image, QColor c) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == c) return true;
    return false;
  };
  QImage normal = draw(QStyle::State_None);
  EXPECT_EQ(normal.pixelColor(119, 29), QColor(10, 20, 30));  // filled with the base colour
  EXPECT_TRUE(hasColor(normal, QColor(250, 250, 0)));         // the text in the text colour
  EXPECT_EQ(normal.pixelColor(0, 10), QColor(10, 20, 30));    // text starts 2 pixels in
  EXPECT_EQ(normal.pixelColor(1, 10), QColor(10, 20, 30));

  QImage selected = draw(QStyle::State_Selected);
  EXPECT_EQ(selected.pixelColor(119, 29), QColor(0, 0, 200));
  EXPECT_TRUE(hasColor(selected, QColor(250, 250, 0)));  // the font colour stays

  // The state passed stays State_None, so the disabled colours must come from the combo itself.
  combo.setEnabled(false);
  QImage disabled = draw(QStyle::State_None);
  EXPECT_EQ(disabled.pixelColor(119, 29), QColor(90, 90, 90));
  EXPECT_TRUE(hasColor(disabled, QColor(0, 250, 0)));
}

TEST(GreyDisabledIcons, DisabledPixmapsAreGreyWithAlphaKept) {
  TGreyDisabledIconStyle style;
  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(QColor(255, 30, 0, 255));
  // A translucent pixel: only its alpha and the equality of red and green are checked, as
  // premultiplied storage can shift colour values slightly.
  red.setPixelColor(0, 0, QColor(0, 0, 90, 128));
  const QPixmap source = QPixmap::fromImage(red);

  const QImage grey = style.generatedIconPixmap(QIcon::Disabled, source, nullptr)
                          .toImage()
                          .convertToFormat(QImage::Format_ARGB32);
  // A plain mean, unlike ColorToGrey, whose weights would give 94.5 for the same pixel.
  EXPECT_EQ(grey.pixelColor(3, 3), QColor(95, 95, 95, 255));  // (255 + 30 + 0) / 3
  EXPECT_EQ(grey.pixelColor(0, 0).alpha(), 128);
  EXPECT_EQ(qRed(grey.pixel(0, 0)), qGreen(grey.pixel(0, 0)));

  // Enabled icons are left to the base style.
  const QImage normal = style.generatedIconPixmap(QIcon::Normal, source, nullptr).toImage();
  EXPECT_EQ(normal.pixelColor(3, 3), QColor(255, 30, 0));

  // Through an icon, as a disabled tool button would ask for it.
  QApplication::setStyle(new TGreyDisabledIconStyle);
  const QImage viaIcon =
      QIcon(source).pixmap(QSize(4, 4), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(viaIcon.pixelColor(3, 3), QColor(95, 95, 95));
}

TEST(DialogFont, OwnFontsTakeTheDesktopFamilyAndHeadersFollowTheirView) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* inherits = new QLabel(QStringLiteral("plain"));
  auto* own = new QLabel(QStringLiteral("own"));
  QFont big = own->font();
  big.setFamily(QStringLiteral("SomeOtherFamily"));
  big.setPointSize(21);
  own->setFont(big);
  auto* tree = new QTreeView;
  QFont treeFont = tree->font();
  treeFont.setPointSize(17);
  tree->setFont(treeFont);
  // One level deeper, so the font change has to reach more than the form's direct children.
  auto* inner = new QWidget;
  auto* nested = new QLabel(QStringLiteral("nested"), inner);
  nested->setFont(big);
  layout->addWidget(inherits);
  layout->addWidget(own);
  layout->addWidget(tree);
  layout->addWidget(inner);

  ApplyDialogFont(&form);
  const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  EXPECT_EQ(own->font().family(), family);
  EXPECT_EQ(own->font().pointSize(), 21);  // only the face changes
  EXPECT_EQ(nested->font().family(), family);
  // Without WA_SetFont the label goes on following its parent's font.
  EXPECT_FALSE(inherits->testAttribute(Qt::WA_SetFont));  // left to inherit
  EXPECT_EQ(tree->header()->font().pointSize(), 17);
}
