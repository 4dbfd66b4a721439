#pragma once
// A menu of the menu bar whose items show access letters without putting them into the
// actions' texts: the actions are shared with pop-up menus, which get no letters, and with
// buttons and tooltips that show the plain text. Letters are worked out afresh each time the
// menu opens (the captions change with the language), the first free letter of each caption
// in menu order. GUI thread only.

#include <QHash>
#include <QMenu>

namespace quarnel::mainwindow {

class TAccessKeyMenu : public QMenu {
  Q_OBJECT

public:
  explicit TAccessKeyMenu(const QString& title, QWidget* parent = nullptr);

  // The caption of action as shown, with "&" before its letter (the text alone when none).
  QString MarkedText(const QAction* action) const;
  // Works the letters out for the current captions (also done when the menu opens).
  void AssignLetters();

protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QHash<const QAction*, QString> FMarked;
};

}  // namespace quarnel::mainwindow
