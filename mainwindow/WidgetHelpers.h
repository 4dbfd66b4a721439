#pragma once
// Small drawing and input helpers shared by the views and the treemap. GUI thread only.

#include <QPixmap>
#include <QRect>
#include <QSize>

class QPainter;
class QWidget;

namespace quarnel::mainwindow {

// Where an icon goes in a cell: stretched over the cell's width and height from its top-left
// corner when the heights differ by more than 4 pixels, else at its own size, centred
// (halves truncated toward zero).
QRect IconTargetRect(const QRect& cell, const QSize& icon);
// Sizes in device-independent pixels.
void DrawIconInRect(QPainter& painter, const QRect& cell, const QPixmap& icon);

// Drops the key presses and releases queued for window's top-level window, so that key
// repeats piled up during a long redraw do not run the command again.
void FlushKeyMessages(QWidget* window);

// The active keyboard layout writes right to left (as the input method reports it).
bool IsRightToLeftKeyboardLayout();

// The style hooks around system dialogs and menus. Qt styles do not reach into the desktop's
// own file dialogs or menus, so here these only keep the state that callers switch.
enum class TStyleHook : unsigned { Menus = 1, Dialogs = 2, Tooltips = 4 };
void SetDialogStyleHooks(bool on);
void SetMenuStyleHooks(bool on);
// Only for the old system versions that needed it; does nothing here.
void SetMenuStyleHooksLegacy(bool on);
bool StyleHookActive(TStyleHook hook);

}  // namespace quarnel::mainwindow
