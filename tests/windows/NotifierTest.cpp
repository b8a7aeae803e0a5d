// The notification's talk with the desktop's service, on a session bus of the test's own with a
// service that the test plays: it answers when told to, or never. Every call is asynchronous, so a
// service that hangs holds nothing; what arrives meanwhile waits and goes in one notification
// when the service answers; the notification on screen is replaced, its close and its click
// heard. (A real server, dunst, in tests/e2e/notifications.sh.)
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "OffscreenTestMain.h"
#include "ui/desktop/Notifier.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The service: keeps every call it gets; answers them only when the test says.
class PlayedService : public QDBusVirtualObject {
public:
    explicit PlayedService(QDBusConnection bus) : bus_(std::move(bus)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        calls.push_back(message);
        return true;
    }
    // Answers the oldest call waiting: the capabilities with markup, a notification with `id`.
    void Answer(uint id = 7)
    {
        const QDBusMessage call = calls.at(answered++);
        if (call.member() == QStringLiteral("GetCapabilities"))
            bus_.send(call.createReply(QVariant(QStringList{"body", "body-markup", "actions"})));
        else
            bus_.send(call.createReply(QVariant(id)));
    }
    void Signal(const QString& name, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
        signal.setArguments(arguments);
        bus_.send(signal);
    }
    // The notifications asked for, as (replaces id, body).
    QList<QPair<uint, QString>> Notifications() const
    {
        QList<QPair<uint, QString>> shown;
        for (const QDBusMessage& call : calls)
            if (call.member() == QStringLiteral("Notify"))
                shown.append({call.arguments().at(1).toUInt(), call.arguments().at(4).toString()});
        return shown;
    }

    QList<QDBusMessage> calls;
    int answered = 0;

private:
    QDBusConnection bus_;
};

ui::ArrivedLines Lines(const char* newest, std::size_t count = 1)
{
    return {QString::fromUtf8(newest), count};
}

}  // namespace

class NotifierTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void AHangingServiceHoldsNothing();
    void ReplacedInPlaceUntilClosed();
    void AClickRestoresTheWindow();
    void LookingAtTheWindowRestartsTheCount();
    void NoServiceShowsNothing();

private:
    bool StartService();

    QProcess bus_;
    std::unique_ptr<PlayedService> service_;
    std::unique_ptr<QDBusConnection> serviceBus_;
    QWidget window_;
};

// A bus of the test's own, before anything of the program has looked for one.
void NotifierTest::initTestCase()
{
    bus_.start(QStringLiteral("dbus-daemon"),
               {"--session", "--nofork", "--nosyslog", "--print-address=1"});
    if (!bus_.waitForStarted()) QSKIP("no dbus-daemon (scripts/install-deps.sh installs it)");
    QTRY_VERIFY_WITH_TIMEOUT(bus_.canReadLine(), 30000);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.readLine().trimmed());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    window_.resize(100, 100);
    window_.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window_));
}

void NotifierTest::cleanupTestCase()
{
    bus_.terminate();
    bus_.waitForFinished();
}

bool NotifierTest::StartService()
{
    serviceBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("service")));
    service_ = std::make_unique<PlayedService>(*serviceBus_);
    return serviceBus_->registerVirtualObject(kPath, service_.get()) &&
           serviceBus_->registerService(kService);
}

void NotifierTest::init() {}

void NotifierTest::cleanup()
{
    if (serviceBus_) {
        serviceBus_->unregisterService(kService);
        serviceBus_->unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        serviceBus_.reset();
    }
    service_.reset();
}

void NotifierTest::AHangingServiceHoldsNothing()
{
    QVERIFY(StartService());
    ui::Notifier notifier(QStringLiteral("Korvel"));
    notifier.Show(window_, Lines("Boris:  one"));
    QTRY_COMPARE(service_->calls.size(), 1);  // the capabilities, unanswered
    // While it hangs, what arrives waits: no more calls.
    notifier.Show(window_, Lines("Boris:  two"));
    notifier.Show(window_, Lines("Boris:  three <b>", 2));
    QTest::qWait(100);
    QCOMPARE(service_->calls.size(), 1);
    service_->Answer();
    QTRY_COMPARE(service_->Notifications().size(), 1);
    // All four lines in one notification, the newest escaped for the service's markup.
    QCOMPARE(service_->Notifications().at(0),
             qMakePair(0u, QStringLiteral("Boris:  three &lt;b&gt;\n+3")));
    const QDBusMessage notify = service_->calls.last();
    const QVariantMap hints = qdbus_cast<QVariantMap>(notify.arguments().at(6));
    QCOMPARE(hints.value("desktop-entry").toString(), QStringLiteral("korvel"));
    QCOMPARE(hints.value("category").toString(), QStringLiteral("im.received"));
    QCOMPARE(hints.value("sound-name").toString(), QStringLiteral("message-new-instant"));
    QCOMPARE(notify.arguments().at(5).toStringList().value(0), QStringLiteral("default"));
}

void NotifierTest::ReplacedInPlaceUntilClosed()
{
    QVERIFY(StartService());
    ui::Notifier notifier(QStringLiteral("Korvel"));
    notifier.Show(window_, Lines("Boris:  one"));
    QTRY_COMPARE(service_->calls.size(), 1);
    service_->Answer();
    QTRY_COMPARE(service_->calls.size(), 2);
    service_->Answer(7);
    QTRY_VERIFY(notifier.Showing());
    notifier.Show(window_, Lines("Boris:  two"));
    QTRY_COMPARE(service_->Notifications().size(), 2);
    QCOMPARE(service_->Notifications().at(1), qMakePair(7u, QStringLiteral("Boris:  two\n+1")));
    service_->Answer(7);
    QTRY_VERIFY(!notifier.Calling());
    // The user closes it: the next lines have a notification of their own, counted afresh.
    service_->Signal(QStringLiteral("NotificationClosed"), {7u, 2u});
    QTRY_VERIFY(!notifier.Showing());
    notifier.Show(window_, Lines("Boris:  three"));
    QTRY_COMPARE(service_->Notifications().size(), 3);
    QCOMPARE(service_->Notifications().at(2), qMakePair(0u, QStringLiteral("Boris:  three")));
}

void NotifierTest::AClickRestoresTheWindow()
{
    QVERIFY(StartService());
    ui::Notifier notifier(QStringLiteral("Korvel"));
    window_.showMinimized();
    QTRY_VERIFY(window_.isMinimized());
    notifier.Show(window_, Lines("Boris:  one"));
    QTRY_COMPARE(service_->calls.size(), 1);
    service_->Answer();
    QTRY_COMPARE(service_->calls.size(), 2);
    service_->Answer(9);
    QTRY_VERIFY(notifier.Showing());
    // Another notification's click, or another action, does nothing.
    service_->Signal(QStringLiteral("ActionInvoked"), {8u, QStringLiteral("default")});
    service_->Signal(QStringLiteral("ActionInvoked"), {9u, QStringLiteral("other")});
    QTest::qWait(100);
    QVERIFY(window_.isMinimized());
    service_->Signal(QStringLiteral("ActionInvoked"), {9u, QStringLiteral("default")});
    QTRY_VERIFY(!window_.isMinimized());
    QTRY_VERIFY(window_.isActiveWindow());
}

void NotifierTest::LookingAtTheWindowRestartsTheCount()
{
    QVERIFY(StartService());
    ui::Notifier notifier(QStringLiteral("Korvel"));
    notifier.Show(window_, Lines("Boris:  one", 3));
    QTRY_COMPARE(service_->calls.size(), 1);
    service_->Answer();
    QTRY_COMPARE(service_->calls.size(), 2);
    service_->Answer(7);
    QTRY_VERIFY(notifier.Showing());
    window_.activateWindow();
    QTRY_VERIFY(window_.isActiveWindow());
    QEvent activated(QEvent::WindowActivate);
    QApplication::sendEvent(&window_, &activated);
    notifier.Show(window_, Lines("Boris:  two"));
    QTRY_COMPARE(service_->Notifications().size(), 2);
    // Still the same notification, replaced, but it no longer counts what the user has seen.
    QCOMPARE(service_->Notifications().at(1), qMakePair(7u, QStringLiteral("Boris:  two")));
}

void NotifierTest::NoServiceShowsNothing()
{
    ui::Notifier notifier(QStringLiteral("Korvel"));
    notifier.Show(window_, Lines("Boris:  one"));
    notifier.Show(window_, Lines("Boris:  two"));
    QTRY_VERIFY(!notifier.Calling());
    QVERIFY(!notifier.Showing());
    // Nothing to see, nothing said; a service that comes later is asked.
    QVERIFY(StartService());
    notifier.Show(window_, Lines("Boris:  three"));
    QTRY_COMPARE(service_->calls.size(), 1);
    QCOMPARE(service_->calls.at(0).member(), QStringLiteral("GetCapabilities"));
}

KORVEL_OFFSCREEN_TEST_MAIN(NotifierTest)
#include "NotifierTest.moc"
