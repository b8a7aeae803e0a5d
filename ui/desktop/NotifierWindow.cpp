#include "ui/desktop/Notifier.h"

#include <QEvent>

// What the notification does with the window, on either system.
namespace ui {

// The user has looked: the notification still on screen tells of nothing new, and the next
// arrival counts from one.
bool Notifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::WindowActivate) lines_.count = 0;
    return false;
}

// As a click on the taskbar entry: out of the minimised state, in front, active.
void Notifier::Restore()
{
    if (!window_) return;
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace ui
