// The window while the share hangs. The history folder is a fault file system (tests/faultfs)
// whose history file stalls on command: for a while, until the test releases it (and then fails
// or succeeds), or for good. While an operation waits on it the window repaints and answers; after
// it, the operation's result shows as it would have, and the file holds each line once; a close
// ends within its couple of seconds whatever the share does.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <cerrno>

#include "OffscreenTestMain.h"
#include "StalledShare.h"
#include "chat/LineKinds.h"

using namespace std::chrono_literals;

namespace {

// Everything but the file works while an operation waits on the share, and the controls that
// touch the file start nothing.
void ExpectAnswers(StalledShare& share)
{
    TForm1& form = *share.window.form;
    QWidget* area = form.History;
    const ui::FileWorker& work = form.FileWork();
    const std::uint64_t asked = work.Queued();

    // The busy pointer is over the history and where the user types, whose empty line shows an
    // ellipsis; not over the rest of the window.
    QTRY_COMPARE_WITH_TIMEOUT(area->cursor().shape(), Qt::BusyCursor, kDeadlineMs);
    QCOMPARE(form.Edit->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(form.Edit->placeholderText(), QStringLiteral("\u2026"));
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);

    // The font buttons repaint the history.
    PaintCounter painted(area);
    const int height = form.History->font().pixelSize();
    QTest::mouseClick(form.SpeedButton7, Qt::LeftButton);
    QVERIFY(form.History->font().pixelSize() > height);
    QTRY_VERIFY_WITH_TIMEOUT(painted.paints > 0, kDeadlineMs);
    QTest::mouseClick(form.SpeedButton8, Qt::LeftButton);
    QCOMPARE(form.History->font().pixelSize(), height);

    // Translucency, both ways.
    QTest::mouseClick(form.SpeedButton6, Qt::LeftButton);
    QVERIFY(form.Translucent());
    QCOMPARE(form.windowOpacity(), 160 / 255.0);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.SpeedButton6, Qt::LeftButton);
    QVERIFY(!form.Translucent());
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Minimise by the button and by the title strip, and back.
    const std::pair<QWidget*, QPoint> minimisers[] = {{form.SpeedButton5, QPoint(60, 8)},
                                                      {form.Image1, QPoint(100, 12)}};
    for (const auto& [control, at] : minimisers) {
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(form.isMinimized(), kDeadlineMs);
        form.showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isMinimized(), kDeadlineMs);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // About, the context menu, typing.
    const int about = share.window.desktop->aboutOpened;
    QTest::keyClick(form.Edit, Qt::Key_F1);
    QCOMPARE(share.window.desktop->aboutOpened, about + 1);
    QTest::keyClick(form.Edit, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(form.PopupMenu1->isVisible());
    form.PopupMenu1->close();
    const QString typed = form.Edit->text();
    WindowFixture::Type(form.Edit, QStringLiteral("more"));
    QCOMPARE(form.Edit->text(), typed + "more");

    // "принять" and "очистить файл" start nothing; the typed text stays. (Every Enter and
    // "послать" is a message: ThreadsMeetTest.)
    for (QToolButton* button : {form.SpeedButton3, form.SpeedButton4})
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(form.Edit->text(), typed + "more");

    // Ticks that come meanwhile are skipped, not queued.
    QSignalSpy ticks(form.Timer1, &QTimer::timeout);
    form.Timer1->start();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, kDeadlineMs);
    QCOMPARE(work.Queued(), asked);
    QCOMPARE(share.fs.Waiting(kHistory), 1);
}

// What the operation left once it ended well, from the file as it was before it.
void ExpectDone(StalledShare& share, Op op, const std::string& before, const QString& typedSince)
{
    const std::string file = share.File();
    switch (op) {
    case Op::Refresh:  // the line another computer wrote while the file stalled
        QCOMPARE(file, before + "Boris:  hi\r\n");
        break;
    case Op::Send:
        QCOMPARE(file, before + "Anna:  hello\r\n");
        QCOMPARE(share.window.form->Edit->text(), typedSince);
        break;
    case Op::StartSession: QCOMPARE(file, before + kStart + "\r\n"); break;
    case Op::Clear: QCOMPARE(file, kClear); break;
    case Op::EndOfSession: break;
    }
    QCOMPARE(share.window.HistoryShown(), file);
    QVERIFY(share.window.errorBoxes.empty());
}

}  // namespace

class StallTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void Operations_data();
    void Operations();
    void Close_data();
    void Close();
};

void StallTest::init()
{
    if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty()) QSKIP(why.c_str());
}

void StallTest::Operations_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<Stall>("stall");
    const std::pair<const char*, Op> ops[] = {{"refresh", Op::Refresh},
                                              {"send", Op::Send},
                                              {"start session", Op::StartSession},
                                              {"clear", Op::Clear}};
    const std::pair<const char*, Stall> stalls[] = {{"stalls 1 s", Stall::For1s},
                                                    {"stalls 10 s", Stall::For10s},
                                                    {"stalls, then fails", Stall::ThenFails}};
    for (const auto& [opName, op] : ops)
        for (const auto& [stallName, stall] : stalls)
            QTest::addRow("%s, %s", opName, stallName) << op << stall;
}

// An operation whose file stalls: the window answers meanwhile (where the test holds the stall
// for as long as it looks), and afterwards shows the operation's result as it would have: its new
// lines, or its error box, once.
void StallTest::Operations()
{
    QFETCH(Op, op);
    QFETCH(Stall, stall);
    StalledShare share;
    QVERIFY(share.Start());
    const std::string before = share.File();

    share.fs.Stall(kHistory);
    if (stall == Stall::ThenFails) share.fs.Fail(faultfs::FaultOp::Open, kHistory, EIO);
    share.Trigger(op);
    QVERIFY(share.Stalled());
    QString typedSince;
    if (stall == Stall::ThenFails) {
        ExpectAnswers(share);
        if (QTest::currentTestFailed()) return;
        share.window.form->Timer1->stop();
        typedSince = QStringLiteral("more");
        share.fs.Release(kHistory);
    } else {
        share.ReleaseAfter(stall == Stall::For1s ? 1s : 10s);
    }
    QVERIFY(share.window.Settled());

    if (stall != Stall::ThenFails) {
        ExpectDone(share, op, before, typedSince);
        return;
    }
    QCOMPARE(share.File(), op == Op::Refresh ? before + "Boris:  hi\r\n" : before);
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
    const bool reads = op == Op::Refresh || op == Op::StartSession;
    QCOMPARE(share.window.errorBoxes[0].text,
             share.Failure(reads ? "open" : "create") + "Input/output error.");
    QCOMPARE(share.window.HistoryShown(), before);
    if (op != Op::Send) return;

    // The failed send kept its text; sent again with the share well, it lands once.
    QCOMPARE(share.window.form->Edit->text(), QStringLiteral("hellomore"));
    share.fs.ClearAll();
    share.window.form->SpeedButton2->click();
    QVERIFY(share.window.Settled());
    QCOMPARE(share.File(), before + "Anna:  hellomore\r\n");
    QCOMPARE(share.window.HistoryShown(), share.File());
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
}

void StallTest::Close_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<Stall>("stall");
    QTest::newRow("refresh hangs") << Op::Refresh << Stall::ForGood;
    QTest::newRow("send hangs") << Op::Send << Stall::ForGood;
    QTest::newRow("start session hangs") << Op::StartSession << Stall::ForGood;
    QTest::newRow("clear hangs") << Op::Clear << Stall::ForGood;
    QTest::newRow("end of session hangs") << Op::EndOfSession << Stall::ForGood;
    QTest::newRow("end of session stalls 1 s") << Op::EndOfSession << Stall::For1s;
    QTest::newRow("end of session stalls 10 s") << Op::EndOfSession << Stall::For10s;
}

// A close while the file hangs ends within its couple of seconds: end of session is given up, the
// settings as typed are saved all the same, and the failure says the open timed out. Whatever the
// share does afterwards, nothing more lands in the file; a close that did not give up wrote its
// marker once and reported nothing.
void StallTest::Close()
{
    QFETCH(Op, op);
    QFETCH(Stall, stall);
    StalledShare share;
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    std::string before = share.File();

    share.fs.Stall(kHistory);
    QElapsedTimer closing;
    if (op != Op::EndOfSession) {
        share.Trigger(op);
        before = share.File();  // a refresh stalls on what another computer wrote
        QVERIFY(share.Stalled());
        ExpectAnswers(share);
        if (QTest::currentTestFailed()) return;
        form.Name->setText(QStringLiteral("Boris"));
        closing.start();
        form.close();
    } else {
        form.Name->setText(QStringLiteral("Boris"));
        closing.start();
        share.Trigger(op);
        QVERIFY(share.Stalled());
        if (stall != Stall::ForGood) share.ReleaseAfter(stall == Stall::For1s ? 1s : 10s);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), kDeadlineMs);
    qInfo("closed after %lld ms", static_cast<long long>(closing.elapsed()));
    QCOMPARE(share.window.SettingsFile(), share.fs.MountSlash() + "\r\nBoris\r\n50\r\n");
    const bool gaveUp = !share.window.errorBoxes.empty();
    if (gaveUp) {
        // A write that the worker still had in hand may land after all: the report says so.
        QString underWay;
        if (op == Op::Send)
            underWay = "\nThe message \"hello\" may have been written.";
        else if (op == Op::Clear || op == Op::EndOfSession)
            underWay = "\nThe history file may have been written.";
        QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
        QCOMPARE(share.window.errorBoxes[0].text,
                 share.Failure("open") + "Connection timed out." + underWay);
    }

    share.fs.ClearAll();
    QVERIFY(share.WorkerIdle());
    QCOMPARE(share.File(),
             gaveUp ? before : before + chat::SessionEndMarker("Boris", kStamp) + "\r\n");
    QCOMPARE(share.window.errorBoxes.size(), gaveUp ? std::size_t{1} : std::size_t{0});
    QVERIFY(gaveUp || stall == Stall::For1s);
}

KORVEL_OFFSCREEN_TEST_MAIN(StallTest)
#include "StallTest.moc"
