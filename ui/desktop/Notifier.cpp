/*
 * Shows arrivals through the notification service with at most one call under way. Show adds the
 * lines to lines_ and marks them waiting; SendWaiting then starts either the capabilities query or
 * the notification itself. Each answer arrives later on the event loop, clears underWay_ and,
 * unless the query failed, calls SendWaiting again for whatever came meanwhile. The service's
 * closed and action signals are matched to our notification by shownId_.
 */
#include "ui/desktop/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action key that stands for a click on the notification itself.
const QString kDefaultAction = QStringLiteral("default");
// A service that has not answered by then counts as failed; what waits is tried again with the
// next arrival.
constexpr int kCallTimeoutMs = 5000;

// The name the desktop knows the program by, from its desktop entry (packaging/korvel.desktop).
QString DesktopEntry()
{
    const QString set = QGuiApplication::desktopFileName();
    return set.isEmpty() ? QStringLiteral("korvel") : set;
}

QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

}  // namespace

Notifier::Notifier(QString title) : title_(std::move(title)) {}

void Notifier::Show(QWidget& window, const ArrivedLines& lines)
{
    if (lines.count == 0 || !Bus().isConnected()) return;
    Watch(window);
    // Taken before waiting_ is set below, which would make it true every time. Lines of a failed
    // query are not carried on: 2 arrive, the query fails, 3 more arrive, and the count is 3, not
    // 5.
    const bool onScreen = shownId_ != 0 || underWay_ || waiting_;
    lines_.count = (onScreen ? lines_.count : 0) + lines.count;
    lines_.newest = lines.newest;
    waiting_ = true;
    SendWaiting();
}

void Notifier::Watch(QWidget& window)
{
    // Only the latest window is watched; activating an earlier one no longer resets the count.
    if (window_ != &window) {
        if (window_) window_->removeEventFilter(this);
        window_ = &window;
        window.installEventFilter(this);
    }
    if (signalsHooked_) return;
    signalsHooked_ =
        Bus().connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(OnClosed(uint, uint)));
    // The connect stands left of the && so that it is tried even when the first one failed.
    signalsHooked_ = Bus().connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"),
                                   this, SLOT(OnAction(uint, QString))) &&
                     signalsHooked_;
}

void Notifier::SendWaiting()
{
    if (underWay_ || !waiting_) return;
    // Asks whether the answer is known, not what it says: a service without markup leaves false
    // here and still gets its notification.
    if (markup_)
        Notify();
    else
        AskCapabilities();
}

void Notifier::AskCapabilities()
{
    underWay_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    // As a child of this object the watcher goes when the notifier does, so the lambda cannot run
    // on a destroyed one.
    auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                underWay_ = false;
                const QDBusPendingReply<QStringList> reply = *done;
                if (reply.isError()) {
                    // No service, or one that fails: the lines are not shown, and the next arrival
                    // asks again (a service may start later).
                    waiting_ = false;
                    return;
                }
                markup_ = reply.value().contains(QStringLiteral("body-markup"));
                SendWaiting();
            });
}

void Notifier::Notify()
{
    underWay_ = true;
    // Cleared before the call, so that lines arriving during it set it again and are sent once it
    // ends.
    waiting_ = false;
    const QString body = NoticeBody(lines_);
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), DesktopEntry()},
        {QStringLiteral("category"), QStringLiteral("im.received")},
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
    };
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Order and integer types follow the interface's signature. shownId_ names the notification to
    // replace, 0 asks for a new one, and -1 leaves the display time to the service. The body is
    // escaped only for a service that reads markup; another would show "<" as "&lt;".
    call << title_ << shownId_ << DesktopEntry() << title_
         << (*markup_ ? body.toHtmlEscaped() : body)
         << QStringList{kDefaultAction, QStringLiteral("открыть")} << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                underWay_ = false;
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    // The notification on screen, if any, stays as it was; the service is asked
                    // again, capabilities first, with the next arrival.
                    markup_.reset();
                    shownId_ = 0;
                } else {
                    shownId_ = reply.value();
                }
                // Lines that came during the call go out now, after a failure too, then starting
                // with the capabilities.
                SendWaiting();
            });
}

void Notifier::OnClosed(uint id, uint /*reason*/)
{
    // The signal can concern other programs' notifications, so the id must be ours.
    if (id != shownId_ || id == 0) return;
    shownId_ = 0;
    // With a call under way or lines waiting, the count belongs to the notification still to come.
    if (!underWay_ && !waiting_) lines_.count = 0;
}

void Notifier::OnAction(uint id, const QString& action)
{
    if (id == shownId_ && id != 0 && action == kDefaultAction) Restore();
}

}  // namespace ui
