/*
 * Checks how the stored theme number, the desktop's preference, the system account and the classic
 * switch together decide the look, first on plain functions and then on a real main window. Look()
 * feeds a window its settings and surroundings through callbacks, so a test picks those answers
 * itself. The results are read back from the window's widgets and from state shared by the whole
 * process: the application style, DarkThemeActive and the startup values. Because that state
 * outlives a window, both window tests finish with SetupQuarnelTheme(1).
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <map>
#include <memory>

#include "QtPrinters.h"
#include "app/ui/TGreyDisabledIconStyle.h"
#include "mainwindow/QtColor.h"
#include "mainwindow/TGradient.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Theme.h"
#include "platform/cmdline/TStartupValues.h"

using namespace quarnel::mainwindow;

namespace {

// The Qt style under the grey-icon proxy every look is wrapped in; empty without the proxy.
QString AppliedQtStyle() {
  // The cast gives null when the application style is not the proxy, so a look applied without the
  // wrapper shows up as an empty name in the expectations.
  auto* proxy = dynamic_cast<quarnel::app::TGreyDisabledIconStyle*>(QApplication::style());
  return proxy && proxy->baseStyle() ? proxy->baseStyle()->name().toLower() : QString();
}

}  // namespace

TEST(Theme, ChoosesTheLookAndItsStyle) {
  // Numbers outside 0 to 2 fall back to 0, which follows the desktop.
  EXPECT_EQ(NormalizeUITheme(5), 0);
  EXPECT_EQ(NormalizeUITheme(-2), 0);
  EXPECT_EQ(NormalizeUITheme(2), 2);
  // 1 is light and 2 is dark whatever the desktop says, and a system account turns every choice
  // light. {5, true, false, true} goes through the fallback: 5 counts as 0, the desktop asks for
  // dark, so the result is dark.
  struct Case {
    int uitheme;
    bool desktopDark, systemAccount, dark;
  } cases[] = {
      {0, false, false, false}, {0, true, false, true}, {1, true, false, false}, {2, false, false, true},
      {2, false, true, false},  {0, true, true, false}, {5, true, false, true},  {-2, false, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveDarkTheme(c.uitheme, c.desktopDark, c.systemAccount), c.dark)
        << c.uitheme << c.desktopDark << c.systemAccount;
  // The first argument is dark, the second classic.
  EXPECT_EQ(StyleNameFor(false, false), "Windows11 Modern Light");
  EXPECT_EQ(StyleNameFor(false, true), "Windows");
  EXPECT_EQ(StyleNameFor(true, false), "Windows11 Modern Dark Tweak");
  EXPECT_EQ(StyleNameFor(true, true), "Charcoal Expressive");
  EXPECT_FALSE(StyleBehind("No Such Style", nullptr, nullptr));
  // A failed ApplyStyle must leave the running style as it was, not half replaced.
  const QString before = ActiveStyleName();
  EXPECT_FALSE(ApplyStyle("No Such Style"));
  EXPECT_EQ(ActiveStyleName(), before);
}

TEST(Theme, SelectionAndSortColumnColours) {
  // The light look uses a fixed grey and ignores the highlight passed in; the dark one derives its
  // colour from it.
  EXPECT_EQ(SelectionColor(false, 0xD77800), 0xC8C8C8u);
  EXPECT_EQ(SelectionColor(true, 0xD77800), ScaleColorLuminance(0xD77800, 0.8));
  // The sorted column moves 0x10 per channel away from the window colour: darker in light (FF to
  // EF), lighter in dark (20 to 30).
  EXPECT_EQ(ColumnColor(false, 0xFFFFFF, true), 0xEFEFEFu);
  EXPECT_EQ(ColumnColor(false, 0xFFFFFF, false), 0xFFFFFFu);
  EXPECT_EQ(ColumnColor(true, 0x202020, true), 0x303030u);
  EXPECT_EQ(ColumnColor(true, 0x2B1F15, true), 0x3B2F25u);
  // A channel at the edge stops there instead of spilling into its neighbour.
  EXPECT_EQ(ColumnColor(true, 0x20F8FF, true), 0x30FFFFu);
  // 05 less 10 stops at 00, while both FF channels drop to EF.
  EXPECT_EQ(ColumnColor(false, 0x05FFFF, true), 0x00EFEFu);
}

namespace {

TMainWindowStart Look(std::map<QString, QString> stored, bool desktopDark, bool systemAccount = false) {
  TMainWindowStart s;
  // The map is captured by value, since the callback outlives this function's parameter. A key not
  // in it reads as nullopt, like a setting never stored.
  s.ReadSetting = [stored](const QString& key) -> std::optional<QString> {
    const auto it = stored.find(key);
    return it == stored.end() ? std::nullopt : std::optional<QString>(it->second);
  };
  s.DesktopPrefersDark = [desktopDark] { return desktopDark; };
  s.SystemAccount = [systemAccount] { return systemAccount; };
  return s;
}

// A property that was never set comes back as an invalid QColor, so a misspelt name fails the
// comparison.
QColor Prop(QTreeView* v, const char* name) { return v->property(name).value<QColor>(); }

}  // namespace

TEST(Theme, WindowSwitchesBetweenTheLooks) {
  auto& startup = quarnel::platform::StartupValues();
  const bool classicBefore = startup.UseClassicTheme;
  startup.UseClassicTheme = false;

  // Stored "uitheme" 5 counts as 0: follow the desktop, which asks for dark.
  auto w = std::make_unique<TfrmQuarnelMain>(Look({{"uitheme", "5"}}, true));
  // The warning reads at 4.5:1 on its panel in every look.
  const auto warningReads = [&w] {
    QApplication::processEvents();  // the panels take the new palette from their events
    if (!w->lblWarning->styleSheet().isEmpty()) return false;  // a fixed colour would win
    return ContrastRatio(w->lblWarning->palette().color(QPalette::WindowText),
                         w->panWarning->palette().color(QPalette::Window)) >= 4.5;
  };
  EXPECT_EQ(w->UITheme, 0);
  EXPECT_TRUE(warningReads());
  EXPECT_TRUE(DarkThemeActive);
  EXPECT_EQ(ActiveStyleName(), "Windows11 Modern Dark Tweak");
  EXPECT_EQ(AppliedQtStyle(), "fusion");
  const QColor darkWindow = StyleColors().Window;
  EXPECT_LT(darkWindow.lightness(), 80);
  EXPECT_TRUE(w->JvGradient1->isHidden());
  EXPECT_TRUE(w->JvGradient2->isHidden());
  // Column colours are compared with the style's own window colour, not a literal, so the dark
  // palette can change without breaking this.
  EXPECT_EQ(QColorToTColor(Prop(w->vst, "sortColumnColor")),
            ColumnColor(true, QColorToTColor(darkWindow), true));
  EXPECT_EQ(QColorToTColor(Prop(w->vst, "columnColor")), QColorToTColor(darkWindow));
  EXPECT_EQ(w->SelectionColour(), ScaleColorLuminance(QColorToTColor(StyleColors().Highlight), 0.8));
  EXPECT_EQ(w->JvGradient3->EndColor(), TColorToQColor(w->SelectionColour()));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_TRUE(w->grab().save("/tmp/quarnel-look-dark.png"));

  // Switching happens on the living window, so anything the dark look hid or coloured has to be
  // undone here.
  w->SetupQuarnelTheme(1);
  EXPECT_FALSE(DarkThemeActive);
  EXPECT_EQ(ActiveStyleName(), "Windows11 Modern Light");
  EXPECT_TRUE(warningReads());
  EXPECT_FALSE(w->JvGradient1->isHidden());
  EXPECT_EQ(Prop(w->vst, "columnColor"), QColor(Qt::white));
  EXPECT_EQ(QColorToTColor(Prop(w->vst, "sortColumnColor")), 0xEFEFEFu);
  EXPECT_EQ(w->SelectionColour(), 0xC8C8C8u);
  // The inactive group is what the tree paints with when it loses the focus; the selection keeps
  // its grey there too.
  EXPECT_EQ(w->vst->palette().color(QPalette::Inactive, QPalette::Highlight), QColor(0xC8, 0xC8, 0xC8));
  EXPECT_EQ(w->JvGradient3->StartColor(), QColor(Qt::yellow));
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save("/tmp/quarnel-look-light.png"));

  // Setting the flag repaints nothing by itself; the test calls SetupQuarnelTheme after it to
  // bring the classic look in.
  startup.UseClassicTheme = true;
  w->SetupQuarnelTheme(1);
  EXPECT_EQ(ActiveStyleName(), "Windows");
  EXPECT_EQ(AppliedQtStyle(), "windows");
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save("/tmp/quarnel-look-classic.png"));
  w->SetupQuarnelTheme(2);
  EXPECT_EQ(ActiveStyleName(), "Charcoal Expressive");
  EXPECT_TRUE(warningReads());
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save("/tmp/quarnel-look-classic-dark.png"));

  // The flag goes back before the last call, since that call picks the style later tests start
  // with.
  startup.UseClassicTheme = classicBefore;
  w->SetupQuarnelTheme(1);
}

TEST(Theme, SystemAccountAlwaysGetsTheLightLook) {
  auto w = std::make_unique<TfrmQuarnelMain>(Look({{"uitheme", "2"}}, true, true));
  // The stored choice stays 2 although the look is light: the account overrides the result, not
  // the setting.
  EXPECT_EQ(w->UITheme, 2);
  EXPECT_FALSE(DarkThemeActive);
  w->SetupQuarnelTheme(1);
}
