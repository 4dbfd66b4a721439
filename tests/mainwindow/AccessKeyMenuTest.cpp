// Access letters of the menu bar's menus: shown and chosen in the menu, never written into the
// actions, which pop-up menus and buttons share.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QRegularExpression>
#include <QTest>

#include "mainwindow/TAccessKeyMenu.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"

namespace quarnel::mainwindow {
namespace {

// Runs letter assignment on a hand-built menu with spelled-out results, then on the window's File1
// and Options1 menus, where only the rule is checked. Both tests call AssignLetters before reading
// MarkedText. The probe makes the protected initStyleOption reachable, so the text handed to the
// style is compared without painting anything.
struct TMenuProbe : TAccessKeyMenu {
  using TAccessKeyMenu::TAccessKeyMenu;
  QString Shown(const QAction* a) const {
    QStyleOptionMenuItem o;
    initStyleOption(&o, a);
    return o.text;
  }
};

TEST(AccessKeyMenu, LettersAreShownAndChosenButTheActionsKeepTheirTexts) {
  test::EnsureApp();
  TMenuProbe menu(QStringLiteral("File"));
  QAction* scan = menu.addAction(QStringLiteral("Scan"));
  QAction* folder = menu.addAction(QStringLiteral("Select Folder..."));
  menu.addSeparator();
  QAction* save = menu.addAction(QStringLiteral("Save"));
  save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  QAction* more = menu.addAction(QStringLiteral("& more"));
  QMenu popup;
  popup.addAction(save);
  // Items take their first letter still free, in menu order: Scan gets s, so Select Folder moves
  // on to e, and Save finds s gone and gets a.
  menu.AssignLetters();
  EXPECT_EQ(menu.MarkedText(scan), "&Scan");
  EXPECT_EQ(menu.MarkedText(folder), "S&elect Folder...");
  EXPECT_EQ(menu.MarkedText(save), "S&ave");
  EXPECT_EQ(menu.MarkedText(more), "&& &more");  // its own "&" stays a character
  // The style expects the shortcut after a tab in the same string, so marking the letter must not
  // lose it.
  EXPECT_EQ(menu.Shown(save), "S&ave\t" + save->shortcut().toString(QKeySequence::NativeText));
  EXPECT_EQ(save->text(), "Save");

  // Scan also contains an a, but its letter is s; the second spy shows that the key reaches only
  // the item it was given to.
  QSignalSpy saved(save, &QAction::triggered), scanned(scan, &QAction::triggered);
  menu.popup(QPoint(10, 10));
  QTest::keyClick(&menu, Qt::Key_A);
  EXPECT_EQ(saved.count(), 1);
  EXPECT_EQ(scanned.count(), 0);
  EXPECT_FALSE(menu.isVisible());
  // A disabled item's letter does nothing.
  save->setEnabled(false);
  menu.popup(QPoint(10, 10));
  QTest::keyClick(&menu, Qt::Key_A);
  EXPECT_EQ(saved.count(), 1);
  menu.hide();
}

TEST(AccessKeyMenu, TheWindowMenusGiveEachLetterOnce) {
  test::EnsureApp();
  TfrmQuarnelMain w{TMainWindowStart()};
  // The used letters start afresh for each menu, so File1 and Options1 may share a letter.
  for (QMenu* m : {w.File1, w.Options1}) {
    auto* menu = qobject_cast<TAccessKeyMenu*>(m);
    ASSERT_NE(menu, nullptr);
    menu->AssignLetters();
    QString used;
    for (const QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      const QString t = menu->MarkedText(a);
      const qsizetype amp = t.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
      if (amp < 0) {
        // Only when every letter of it went to an item above.
        for (QChar c : a->text())
          if (c.isLetterOrNumber()) EXPECT_TRUE(used.contains(c.toLower())) << t.toStdString();
        continue;
      }
      // For S&ave amp is 1 and the letter is t[2], a. Lower case makes S and s count as the same
      // key.
      const QChar letter = t[amp + 1].toLower();
      EXPECT_FALSE(used.contains(letter)) << t.toStdString();
      used += letter;
      EXPECT_FALSE(a->text().contains(u'&')) << a->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace quarnel::mainwindow
