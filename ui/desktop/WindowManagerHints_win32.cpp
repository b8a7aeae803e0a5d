#include "ui/desktop/WindowManagerHints.h"

// Windows has no window manager to ask: a window without a title bar offers no move action
// there, and the About window's tool-window flag keeps it off the taskbar.
namespace ui {

void KeepWindowInPlace(QWidget&, TaskbarEntry) {}

void RenewWindowManagerHints(QWidget&) {}

}  // namespace ui
