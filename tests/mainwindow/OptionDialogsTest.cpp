// The Tweaks, Language and Colors dialogs, and their commands in the window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <map>

#include "mainwindow/QtColor.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/TfrmSelectLanguage.h"
#include "mainwindow/TfrmSetColors.h"
#include "mainwindow/TfrmTweaks.h"
#include "mainwindow/TreemapPalette.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"

namespace quarnel::mainwindow {

namespace {

// OK opens only after a change; what comes back is what the controls say, the group size
// never below 0 and the decimals within 0 to 4.
TEST(TweaksDialog, OkAfterAChangeAndValuesInRange) {
  test::EnsureApp();
  TTweakValues start;
  start.TreeAltRowColors = 1;
  start.FileNodeMinGroupSize = 7;
  TfrmTweaks d(nullptr, start);
  EXPECT_FALSE(d.btnOK->isEnabled());
  EXPECT_EQ(d.Values(), start);
  d.cbGradientEnabled->click();
  EXPECT_TRUE(d.btnOK->isEnabled());
  d.edFileNodeMinGroupSize->setValue(-5);
  d.edDecimalPlaces->setValue(9);
  const TTweakValues v = d.Values();
  EXPECT_FALSE(v.GradientEnabled);
  EXPECT_EQ(v.FileNodeMinGroupSize, 0);
  EXPECT_EQ(v.TreeDecimals, 4);
  EXPECT_EQ(v.TreeAltRowColors, 1);
  EXPECT_EQ(v.TreeHorizontalLines, 0);
}

// English and every locale folder holding a catalogue, by the table's names; names without a
// line in parentheses; dot folders and folders without a catalogue are left out.
TEST(LanguageDialog, ListsTheInstalledCatalogues) {
  test::EnsureApp();
  QTemporaryDir locale;
  for (const char* name : {"en", "pt_BR", "de", "xx", ".git", "fr"}) {
    ASSERT_TRUE(QDir(locale.path()).mkpath(QString::fromLatin1(name) + "/LC_MESSAGES"));
    if (QByteArray(name) != "fr") QFile(locale.path() + u'/' + name + "/LC_MESSAGES/default.mo").open(QIODevice::WriteOnly);
  }
  TfrmSelectLanguage d(nullptr);
  d.SetupLanguages(QStringLiteral("DE"), locale.path());
  QStringList items;
  for (int i = 0; i < d.cbLanguage->count(); ++i) items << d.cbLanguage->itemText(i);
  ASSERT_EQ(items.size(), 4) << items.join(u'|').toStdString();
  EXPECT_TRUE(items[0].endsWith("(en)"));
  EXPECT_TRUE(items[1].endsWith(" (de)"));
  EXPECT_TRUE(items[2].endsWith(" (pt_BR)")) << items[2].toStdString();
  EXPECT_EQ(items[3], "(xx)");
  EXPECT_EQ(d.cbLanguage->currentIndex(), 1);  // the given code, case ignored
  d.btnOKClick();
  EXPECT_EQ(d.SelectedLanguageCode, "de");
  d.cbLanguage->setCurrentIndex(3);
  d.btnOKClick();
  EXPECT_EQ(d.SelectedLanguageCode, "xx");
}

class ColorsDialog : public ::testing::Test {
protected:
  std::vector<int> previews;
  std::unique_ptr<TfrmSetColors> d;
  TColorValues start;
  void SetUp() override {
    test::EnsureApp();
    start.UITheme = 1;
    start.ColorBySize = true;
    start.Palette = DefaultTreemapPalette();
    start.Extensions = engine::DefaultFileExtensions();
    d = std::make_unique<TfrmSetColors>(nullptr, start, [this](int t) { previews.push_back(t); });
  }
};

// Color Blind and Default change the palette, and the picker shows the selected entry's new
// colour at once; a picker change edits the selected entry only.
TEST_F(ColorsDialog, PaletteButtonsResyncThePicker) {
  d->SelectEntry(2);
  d->btnColorBlindClick();
  EXPECT_EQ(QColorToTColor(d->slh->currentColor()), kColorBlindPalette[2]);
  EXPECT_EQ(d->Values().Palette, kColorBlindPalette);
  d->slh->setCurrentColor(QColor(1, 2, 3));
  EXPECT_EQ(d->Values().Palette[2], QColorToTColor(QColor(1, 2, 3)));
  EXPECT_EQ(d->Values().Palette[3], kColorBlindPalette[3]);
  d->btnDefaultClick();
  EXPECT_EQ(d->Values().Palette, DefaultTreemapPalette());
  EXPECT_EQ(QColorToTColor(d->slh->currentColor()), DefaultTreemapPalette()[2]);
}

// Each entry's swatch is its own colour, also while it is the selected entry (styles tint
// selected icons unless told otherwise), and follows a picker change.
TEST_F(ColorsDialog, SwatchesShowTheEntryColour) {
  const auto swatchColour = [this](int row, QIcon::Mode mode) {
    return d->clPalette->item(row)->icon().pixmap(d->clPalette->iconSize(), mode).toImage().pixelColor(2, 2);
  };
  d->SelectEntry(0);
  for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected})
    EXPECT_EQ(QColorToTColor(swatchColour(0, mode)), DefaultTreemapPalette()[0]) << int(mode);
  d->slh->setCurrentColor(QColor(10, 200, 30));
  EXPECT_EQ(swatchColour(0, QIcon::Selected), QColor(10, 200, 30));
  EXPECT_EQ(QColorToTColor(swatchColour(1, QIcon::Normal)), DefaultTreemapPalette()[1]);
}

// By size the extension lists cannot be edited; by extension they can, and Default fills
// them; the thirteenth list is never shown nor handed back.
TEST_F(ColorsDialog, ExtensionListsFollowTheColourMode) {
  EXPECT_FALSE(d->edExt[0]->isEnabled());
  EXPECT_FALSE(d->btnDefaultExt->isEnabled());
  d->rbExtension->setChecked(true);
  EXPECT_TRUE(d->edExt[0]->isEnabled());
  d->edExt[4]->setText("bin,exe");
  EXPECT_EQ(d->Values().Extensions[4], u"bin,exe");
  d->btnDefaultExtClick();
  EXPECT_EQ(d->Values().Extensions[4], engine::DefaultFileExtensions()[4]);
  EXPECT_TRUE(d->edExt[12]->isHidden());
  EXPECT_TRUE(d->Values().Extensions[12].empty());
  EXPECT_FALSE(d->Values().ColorBySize);
}

// The look is previewed as soon as it is chosen.
TEST_F(ColorsDialog, ThemePreview) {
  d->cbTheme->setCurrentIndex(2);
  EXPECT_EQ(previews, std::vector<int>{2});
  EXPECT_EQ(d->Values().UITheme, 2);
}

// In the window: Cancel puts the stored look back after a preview; OK stores every colour and
// list, and the tweaks command stores on-off options as 1 and 0.
TEST(OptionCommands, StoreWhatTheDialogsGiveBack) {
  test::EnsureApp();
  std::map<QString, QString> stored;
  TMainWindowStart start;
  start.ReadSetting = [&](const QString& k) -> std::optional<QString> {
    const auto it = stored.find(k);
    return it == stored.end() ? std::nullopt : std::optional(it->second);
  };
  start.WriteSetting = [&](const QString& k, const QString& v) { stored[k] = v; };
  TfrmQuarnelMain w(start);
  const int themeBefore = w.UITheme;

  QTimer::singleShot(0, &w, [&] {
    auto* d = w.findChild<TfrmSetColors*>();
    ASSERT_TRUE(d);
    d->cbTheme->setCurrentIndex(2);
    EXPECT_EQ(w.UITheme, 2);  // previewed
    d->reject();
  });
  w.actSetColors->trigger();
  EXPECT_EQ(w.UITheme, themeBefore);
  EXPECT_TRUE(stored.empty());

  QTimer::singleShot(0, &w, [&] {
    auto* d = w.findChild<TfrmSetColors*>();
    ASSERT_TRUE(d);
    d->btnColorBlindClick();
    d->rbExtension->setChecked(true);
    d->edExt[0]->setText("flac");
    d->accept();
  });
  w.actSetColors->trigger();
  EXPECT_EQ(stored.at("treemapcolorbysize"), "FALSE");
  EXPECT_EQ(stored.at("color0"), QString::number(kColorBlindPalette[0]));
  EXPECT_EQ(stored.at("color12"), QString::number(kColorBlindPalette[12]));
  EXPECT_EQ(stored.at("tmfileextensions1"), "flac");
  EXPECT_EQ(stored.count("tmfileextensions13"), 0u);
  EXPECT_EQ(w.tm_pallete, kColorBlindPalette);
  EXPECT_FALSE(w.bColorBySize);

  QTimer::singleShot(0, &w, [&] {
    auto* d = w.findChild<TfrmTweaks*>();
    ASSERT_TRUE(d);
    d->cbEnableDragDrop->setChecked(false);
    d->cbShowHorizontalLines->setChecked(true);
    d->edDecimalPlaces->setValue(3);
    d->btnOK->click();
  });
  w.actTweaks->trigger();
  EXPECT_EQ(stored.at("enabledragdrop"), "0");
  EXPECT_EQ(stored.at("enabledoubleclickopen"), "1");
  EXPECT_EQ(stored.at("showhorizontallines"), "1");
  EXPECT_EQ(stored.at("decimalplaces"), "3");
  EXPECT_FALSE(w.EnableDragDrop);
  EXPECT_EQ(w.TreeDecimals, 3);
}

}  // namespace

}  // namespace quarnel::mainwindow
