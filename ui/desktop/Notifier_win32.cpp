#include "ui/desktop/Notifier.h"

#include <QSystemTrayIcon>

// On Windows the notification is the message of the program's icon in the taskbar's tray
// (QSystemTrayIcon::showMessage): a new arrival replaces the message on screen, and its count
// grows until the user activates the window. A click on the message restores the window. No tray
// (a desktop without one): nothing is shown.
namespace ui {

Notifier::Notifier(QString title) : title_(std::move(title)) {}

void Notifier::Show(QWidget& window, const ArrivedLines& lines)
{
    if (lines.count == 0 || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    Watch(window);
    lines_.count += lines.count;
    lines_.newest = lines.newest;
    Notify();
}

void Notifier::Watch(QWidget& window)
{
    if (window_ != &window) {
        if (window_) window_->removeEventFilter(this);
        window_ = &window;
        window.installEventFilter(this);
    }
    if (signalsHooked_) return;
    auto* tray = new QSystemTrayIcon(window.windowIcon(), this);
    tray->setToolTip(title_);
    connect(tray, &QSystemTrayIcon::messageClicked, this, &Notifier::Restore);
    connect(tray, &QSystemTrayIcon::activated, this, &Notifier::Restore);
    tray->show();
    signalsHooked_ = true;
}

void Notifier::Notify()
{
    auto* tray = findChild<QSystemTrayIcon*>();
    if (tray == nullptr) return;
    tray->showMessage(title_, NoticeBody(lines_), QSystemTrayIcon::Information);
    shownId_ = 1;
}

// The tray tells nothing of these; they stand for the session bus's signals on Linux.
void Notifier::OnClosed(uint, uint) {}
void Notifier::OnAction(uint, const QString&) {}

}  // namespace ui
