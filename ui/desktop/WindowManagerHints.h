#pragma once
// What the program asks of the desktop's window manager for its two windows, which have no title
// bar and fixed places: no move and no resize action (so Alt and a drag, or the window menu's
// "Move", leave them where they are), and for the About window no taskbar entry of its own and no
// minimising (a minimised modal window without an entry could not be brought back). On X11 these
// are the Motif window manager hints, which window managers turn into the window's allowed
// actions, and the skip-taskbar and skip-pager states. Elsewhere nothing is asked.
//
// Qt writes the Motif hints itself whenever it sets up a native window or changes its flags, and
// always allows moving there; the hints are written again after each of those.
class QWidget;
class QWindow;

namespace ui {

enum class TaskbarEntry { Own, None };

// Asks for `window` now, and again each time it is shown or its native window is made anew.
void KeepWindowInPlace(QWidget& window, TaskbarEntry entry);

// Asks again after the flags of `window`'s native window were changed directly.
void RenewWindowManagerHints(QWidget& window);

}  // namespace ui
