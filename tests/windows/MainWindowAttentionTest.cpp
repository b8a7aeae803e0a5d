// The taskbar's call for attention and the desktop notification: lines from another computer that
// arrive while the window is inactive or minimised ask once for each arrival and are notified with
// the newest line; the window's own sends, markers and clears, and lines that arrive while the
// user looks at the window, ask and notify nothing. (The notification server itself: the
// end-to-end test, tests/e2e/notifications.sh.)
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "MainWindowFixture.h"
#include "OffscreenTestMain.h"
#include "ui/desktop/Attention.h"
#include "ui/desktop/NotificationText.h"

using Kind = chat::HistoryChange::Kind;
Q_DECLARE_METATYPE(Kind)

// What the window's own user does.
enum class Own { Send, Clear, SessionStart };
Q_DECLARE_METATYPE(Own)

namespace {

// Counts the requests the window makes instead of handing them to the desktop.
class AttentionRecorder {
public:
    explicit AttentionRecorder(WindowFixture& fixture)
    {
        fixture.desktop->onAttention = [this, &window = *fixture.form](QWidget& asking) {
            ++asked;
            if (&asking != &window) ++askedByOthers;
        };
    }
    AttentionRecorder(const AttentionRecorder&) = delete;
    AttentionRecorder& operator=(const AttentionRecorder&) = delete;

    int asked = 0;
    int askedByOthers = 0;
};

// A window in a running session on a fresh history, refreshing every 10 ms.
struct SessionWindow {
    SessionWindow() : recorder(window) {}

    bool Start()
    {
        if (!window.Show()) return false;
        window.form->SpeedButton4->click();  // clear: creates the history file
        window.form->SpeedButton3->click();  // start the session
        return window.Settled() && window.form->Timer1->isActive() && window.errorBoxes.empty();
    }

    // The user turns to another window of the desktop.
    bool TurnAway()
    {
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        return QTest::qWaitForWindowActive(&other) && !window.form->isActiveWindow();
    }

    // Another computer gives the shared file a new text. It is written beside the file and renamed
    // over it, so that no tick finds it half-written: a tick between the emptying and the writing
    // would see two changes, and rightly ask twice.
    void FileBecomes(const std::string& bytes)
    {
        window.dir.Write("share/QLX_file.txt.new", bytes);
        std::filesystem::rename(window.dir.File("share/QLX_file.txt.new"),
                                window.dir.File("share/QLX_file.txt"));
    }

    // Another computer adds a line to the shared file; true once this window shows it.
    bool LineArrives(const std::string& line)
    {
        FileBecomes(window.HistoryFile() + line + "\r\n");
        return QTest::qWaitFor([&] { return window.HistoryShown() == window.HistoryFile(); });
    }

    // Lets many refresh ticks pass.
    static void SomeTicks() { QTest::qWait(150); }

    // The newest lines of the notifications so far, in order, each with its count.
    QStringList Notified() const
    {
        QStringList notified;
        for (const ui::ArrivedLines& lines : window.desktop->notifications)
            notified << lines.newest + QStringLiteral(" x") + QString::number(lines.count);
        return notified;
    }

    WindowFixture window{WindowFixture::WithPeriod("10")};
    AttentionRecorder recorder;
    QWidget other;
};

}  // namespace

class MainWindowAttentionTest : public QObject {
    Q_OBJECT
private slots:
    void Decision_data();
    void Decision();
    void ArrivalWhileAway_data();
    void ArrivalWhileAway();
    void ArrivalInFront();
    void OwnLines_data();
    void OwnLines();
    void NoticeText_data();
    void NoticeText();
};

void MainWindowAttentionTest::Decision_data()
{
    QTest::addColumn<Kind>("change");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("asks");
    QTest::newRow("nothing new, inactive") << Kind::None << false << false << false;
    QTest::newRow("nothing new, minimised") << Kind::None << true << false << false;
    QTest::newRow("grown, in front") << Kind::Extended << false << true << false;
    QTest::newRow("grown, inactive") << Kind::Extended << false << false << true;
    QTest::newRow("grown, minimised") << Kind::Extended << true << false << true;
    // A minimised window can still hold the keyboard focus on some desktops.
    QTest::newRow("grown, minimised but active") << Kind::Extended << true << true << true;
    QTest::newRow("replaced, in front") << Kind::Replaced << false << true << false;
    QTest::newRow("replaced, inactive") << Kind::Replaced << false << false << true;
}

void MainWindowAttentionTest::Decision()
{
    QFETCH(Kind, change);
    QFETCH(bool, minimised);
    QFETCH(bool, active);
    QFETCH(bool, asks);
    QCOMPARE(ui::WantsAttention(change, minimised, active), asks);
}

void MainWindowAttentionTest::ArrivalWhileAway_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("another window active") << false;
    QTest::newRow("minimised") << true;
}

// Each arrival asks once, however many ticks pass before the user looks; a clear from another
// computer is an arrival too.
void MainWindowAttentionTest::ArrivalWhileAway()
{
    QFETCH(bool, minimise);
    SessionWindow session;
    QVERIFY(session.Start());
    if (minimise) {
        session.window.form->SpeedButton5->click();
        QTRY_VERIFY(session.window.form->isMinimized());
    } else {
        QVERIFY(session.TurnAway());
    }
    SessionWindow::SomeTicks();
    QCOMPARE(session.recorder.asked, 0);

    QVERIFY(session.LineArrives("Boris:  hello"));
    SessionWindow::SomeTicks();
    QCOMPARE(session.recorder.asked, 1);
    QVERIFY(session.LineArrives("Boris:  are you there?"));
    SessionWindow::SomeTicks();
    QCOMPARE(session.recorder.asked, 2);

    session.FileBecomes("{ cleared by Boris }");
    QTRY_COMPARE(session.window.HistoryShown(), std::string("{ cleared by Boris }"));
    QCOMPARE(session.recorder.asked, 3);
    QCOMPARE(session.recorder.askedByOthers, 0);
    QCOMPARE(session.Notified(), (QStringList{"Boris:  hello x1", "Boris:  are you there? x1",
                                              "{ cleared by Boris } x1"}));
    QVERIFY(session.window.errorBoxes.empty());
}

void MainWindowAttentionTest::ArrivalInFront()
{
    SessionWindow session;
    QVERIFY(session.Start());
    QVERIFY(QTest::qWaitForWindowActive(session.window.form.get()));
    QVERIFY(session.LineArrives("Boris:  hello"));
    SessionWindow::SomeTicks();
    QCOMPARE(session.recorder.asked, 0);
    QVERIFY(session.Notified().isEmpty());
}

void MainWindowAttentionTest::OwnLines_data()
{
    QTest::addColumn<Own>("operation");
    QTest::newRow("send") << Own::Send;
    QTest::newRow("clear") << Own::Clear;
    QTest::newRow("session start") << Own::SessionStart;
}

// The window's own lines, added while it is not the active one (a click that does not activate,
// a send just before the user turned away), ask nothing on the ticks after them; the next line
// from elsewhere still does.
void MainWindowAttentionTest::OwnLines()
{
    QFETCH(Own, operation);
    SessionWindow session;
    QVERIFY(session.Start());
    QVERIFY(session.TurnAway());
    TForm1& form = *session.window.form;
    const std::string before = session.window.HistoryFile();
    switch (operation) {
    case Own::Send:
        form.Edit->setText(QStringLiteral("mine"));
        form.SpeedButton2->click();
        break;
    case Own::Clear: form.SpeedButton4->click(); break;
    case Own::SessionStart: form.SpeedButton3->click(); break;
    }
    QVERIFY(session.window.Settled());
    QVERIFY(session.window.HistoryFile() != before);
    QCOMPARE(session.window.HistoryShown(), session.window.HistoryFile());
    QVERIFY(!form.isActiveWindow());
    SessionWindow::SomeTicks();
    QCOMPARE(session.recorder.asked, 0);
    QVERIFY(session.Notified().isEmpty());

    QVERIFY(session.LineArrives("Boris:  hello"));
    SessionWindow::SomeTicks();
    QCOMPARE(session.recorder.asked, 1);
    // The own line before it is not counted among the arrivals.
    QCOMPARE(session.Notified(), QStringList{"Boris:  hello x1"});
    QVERIFY(session.window.errorBoxes.empty());
}

void MainWindowAttentionTest::NoticeText_data()
{
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<int>("kind");  // 1 extended after the first line, 2 replaced
    QTest::addColumn<QString>("body");
    const QString cut = QString(ui::kNoticeLineLength - 8, QLatin1Char('x'));
    QTest::newRow("one line, Windows-1251")
        << QByteArray("old\r\n\xc1\xee\xf0\xe8\xf1:  \xef\xf0\xe8\xe2\xe5\xf2\r\n") << 1
        << QStringLiteral("Борис:  привет");
    QTest::newRow("three lines") << QByteArray("old\r\nBoris:  a\r\nBoris:  b\rBoris:  c\r\n") << 1
                                 << QStringLiteral("Boris:  c\n+2");
    QTest::newRow("NUL and control bytes") << QByteArray("old\r\nB:  a\0b\x01"
                                                         "c\td\r\n",
                                                         18)
                                           << 1 << QStringLiteral("B:  a\ufffdb\ufffdc\td");
    QTest::newRow("a line of a mebibyte is cut")
        << (QByteArray("old\r\nBoris:  ") + QByteArray(1 << 20, 'x') + "\r\n") << 1
        << QStringLiteral("Boris:  ") + cut + QChar(0x2026);
    QTest::newRow("replaced: its last line")
        << QByteArray("a\r\n{ cleared }\r\n") << 2 << QStringLiteral("{ cleared }");
}

void MainWindowAttentionTest::NoticeText()
{
    QFETCH(QByteArray, history);
    QFETCH(int, kind);
    QFETCH(QString, body);
    chat::HistoryChange change;
    change.kind = kind == 1 ? Kind::Extended : Kind::Replaced;
    change.keptBytes = 5;  // "old\r\n"
    const ui::ArrivedLines lines =
        ui::LinesArrived(std::string_view(history.data(), history.size()), change);
    QCOMPARE(ui::NoticeBody(lines), body);
}

KORVEL_OFFSCREEN_TEST_MAIN(MainWindowAttentionTest)
#include "MainWindowAttentionTest.moc"
