/*
 * Works out marked captions when the menu is about to show and keeps them in a map from action to
 * text. Drawing and key handling both read that map, so the letter shown is the letter that works.
 * The actions themselves are never changed. An action added after the last AssignLetters has no
 * entry: it is drawn with its own text and answers to no letter here.
 */
#include "mainwindow/TAccessKeyMenu.h"

#include <QKeyEvent>
#include <QStyleOptionMenuItem>

#include "mainwindow/FrameRules.h"

namespace quarnel::mainwindow {

TAccessKeyMenu::TAccessKeyMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {
  connect(this, &QMenu::aboutToShow, this, &TAccessKeyMenu::AssignLetters);
}

void TAccessKeyMenu::AssignLetters() {
  QList<const QAction*> items;
  QStringList captions;
  for (const QAction* a : actions())
    if (!a->isSeparator() && a->isVisible()) {
      items << a;
      captions << a->text();
    }
  // A caption's own "&" stands for itself here: the actions hold plain texts.
  for (QString& c : captions) c.replace(u'&', QStringLiteral("&&"));
  const QStringList marked = AssignAccessKeys(captions);
  FMarked.clear();
  for (int i = 0; i < items.size(); ++i) FMarked.insert(items[i], marked[i]);
}

QString TAccessKeyMenu::MarkedText(const QAction* action) const {
  return FMarked.value(action, action->text());
}

void TAccessKeyMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenu::initStyleOption(option, action);
  const auto it = FMarked.find(action);
  if (it == FMarked.end()) return;
  // The text is the caption, then a tab and the shortcut.
  const qsizetype tab = option->text.indexOf(u'\t');
  // Only the caption part is replaced; the tab and the shortcut behind it are carried over.
  option->text = *it + (tab < 0 ? QString() : option->text.mid(tab));
}

void TAccessKeyMenu::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  // Shift and the keypad flag are ignored, so a capital letter or a keypad digit counts too; Ctrl
  // and Meta combinations go to QMenu.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (typed.size() == 1 && typed[0].isLetterOrNumber() && (mods == Qt::NoModifier || mods == Qt::AltModifier)) {
    const QChar key = typed[0].toLower();
    for (QAction* a : actions()) {
      const auto it = FMarked.find(a);
      if (it == FMarked.end() || !a->isEnabled()) continue;
      const QString& t = *it;
      for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != u'&') continue;
        // A doubled "&" is a literal one and both characters are stepped over: in "R&&D &x" the
        // letter is x, not D.
        if (t[i + 1] == u'&') {
          ++i;
          continue;
        }
        // A caption has one marked letter, so a mismatch ends the search in this item and the next
        // action is tried.
        if (t[i + 1].toLower() != key) break;
        // Chosen as Enter on the item would choose it: the menus close the usual way.
        setActiveAction(a);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The base class is called directly, so the made-up key does not pass through this
        // override again.
        QMenu::keyPressEvent(&enter);
        event->accept();
        return;
      }
    }
  }
  QMenu::keyPressEvent(event);
}

}  // namespace quarnel::mainwindow
