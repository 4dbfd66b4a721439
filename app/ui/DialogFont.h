#pragma once
// The dialog font: every widget of a form that sets a font of its own takes the desktop's
// general UI font family (a widget that inherits its font follows its parent anyway), and item
// views' headers take their view's font. GUI thread.

class QWidget;

namespace quarnel::app {

void ApplyDialogFont(QWidget* control);
void ApplySegoeFont(QWidget* control);  // the one-widget step, named as the design names it

}  // namespace quarnel::app
