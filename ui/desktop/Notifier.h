#pragma once
// The desktop notification for lines that arrive while the user looks elsewhere, through the
// desktop's notification service (the freedesktop interface on the session bus). One
// notification stands for all lines since the user last looked: while it is on screen, a new
// arrival replaces it in place and its count grows; once the user activates the window, the next
// arrival starts the count afresh. A click on it restores and activates the window, as a click on
// the taskbar entry does.
//
// Every call to the service is asynchronous: a service that hangs holds nothing of the window,
// and what arrives meanwhile waits to replace the notification once the service answers. No
// service on the bus, or one that fails: nothing is shown and nothing is reported. The desktop's
// own settings can silence the program by the desktop entry's name; the service plays the
// desktop's message sound and honours "do not disturb".
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>

#include "ui/desktop/NotificationText.h"

class QDBusPendingCallWatcher;

namespace ui {

class Notifier : public QObject {
    Q_OBJECT
public:
    // `title` heads every notification.
    explicit Notifier(QString title);

    // Tells of `lines` that arrived for `window`.
    void Show(QWidget& window, const ArrivedLines& lines);

    // Whether a call to the service has not answered yet, and whether a notification of ours is
    // on screen as far as the service has said (the tests wait for both).
    bool Calling() const { return underWay_; }
    bool Showing() const { return shownId_ != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnClosed(uint id, uint reason);
    void OnAction(uint id, const QString& action);

private:
    void Watch(QWidget& window);
    // Sends what waits when no call is under way: first the service's capabilities, once, then
    // the notification.
    void SendWaiting();
    void AskCapabilities();
    void Notify();
    void Restore();

    QString title_;
    QPointer<QWidget> window_;
    bool signalsHooked_ = false;
    std::optional<bool> markup_;  // whether the service reads markup in the body, once known
    bool underWay_ = false;       // a call has not answered yet
    bool waiting_ = false;        // lines wait to be shown
    uint shownId_ = 0;            // the notification on screen, 0 when none
    ArrivedLines lines_;          // the newest line and the count since the user last looked
};

}  // namespace ui
