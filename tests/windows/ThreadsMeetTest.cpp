// Where the window's thread and its file worker meet, on the fault file system (tests/faultfs):
// every Enter is a message, sent in order as it stood, and a failed one comes back without losing
// what was typed since; a tick that keeps failing the same way opens one box; a close ends while
// the history's folder, the program's folder or the user's configuration folder hangs, and
// start-up goes on without a settings file that does not answer. The file system counts the calls
// of each thread: none comes from the window's thread (the test's own).
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <filesystem>

#include "OffscreenTestMain.h"
#include "StalledShare.h"
#include "chat/LineKinds.h"

namespace {

// Waits until `count` more operations have ended on the window's file worker.
bool MoreEnded(const TForm1& form, std::uint64_t count)
{
    const ui::FileWorker& work = form.FileWork();
    const std::uint64_t from = work.Ended();
    return QTest::qWaitFor([&] { return work.Ended() >= from + count; }, kDeadlineMs);
}

// A message as the user sends it: typed, then Enter or a click on "послать".
void SendTyped(TForm1& form, const QString& text, bool byEnter)
{
    WindowFixture::Type(form.Edit, text);
    if (byEnter)
        QTest::keyClick(form.Edit, Qt::Key_Return);
    else
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
}

}  // namespace

class ThreadsMeetTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void EveryEnterIsAMessage_data();
    void EveryEnterIsAMessage();
    void AFailedSendComesBackWithWhatFollowed();
    void ABusySendIsTriedAgainInItsTurn();
    void ASendBusyForGoodIsReportedOnce();
    void OneBoxPerFailureNotPerTick();
    void TheWarningComesAfterTheBoxWhileATickRuns();
    void CloseWhileFoldersHang_data();
    void CloseWhileFoldersHang();
    void MessagesStillWaitingAtACloseThatGaveUp();
    void StartUpWithASettingsFileThatDoesNotAnswer();
};

void ThreadsMeetTest::init()
{
    if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty()) QSKIP(why.c_str());
}

void ThreadsMeetTest::EveryEnterIsAMessage_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Enter") << true;
    QTest::newRow("послать") << false;
}

// Messages sent while a tick waits on the share: each is taken as it stands at its Enter, the
// input line is free at once, and each lands as one line, in order, once the share answers.
void ThreadsMeetTest::EveryEnterIsAMessage()
{
    QFETCH(bool, byEnter);
    StalledShare share;
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    share.fs.Stall(kHistory);
    share.Trigger(Op::Refresh);
    const std::string before = share.File();
    QVERIFY(share.Stalled());
    form.Timer1->stop();

    const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo"};
    for (const char* word : words) {
        SendTyped(form, QString::fromLatin1(word), byEnter);
        QCOMPARE(form.Edit->text(), QString());
    }
    WindowFixture::Type(form.Edit, QStringLiteral("not yet"));
    share.fs.Release(kHistory);
    QVERIFY(share.window.Settled());

    std::string expected = before;
    for (const char* word : words) expected += std::string("Anna:  ") + word + "\r\n";
    QCOMPARE(share.File(), expected);
    QCOMPARE(share.window.HistoryShown(), expected);
    QCOMPARE(form.Edit->text(), QStringLiteral("not yet"));
    QVERIFY(share.window.errorBoxes.empty());
    QVERIFY(share.WindowThreadTouchedNothing());
}

// A send that fails puts its text back, with the messages sent behind it (which must not land
// before it), in front of what was typed since; one box tells why.
void ThreadsMeetTest::AFailedSendComesBackWithWhatFollowed()
{
    StalledShare share;
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    const std::string before = share.File();
    share.fs.Stall(kHistory);
    share.fs.Fail(faultfs::FaultOp::Open, kHistory, EIO);
    SendTyped(form, QStringLiteral("one"), true);
    QVERIFY(share.Stalled());
    SendTyped(form, QStringLiteral("two"), true);
    SendTyped(form, QStringLiteral("three"), false);
    WindowFixture::Type(form.Edit, QStringLiteral("typing"));
    share.fs.Release(kHistory);
    QVERIFY(share.window.Settled());

    QCOMPARE(share.File(), before);
    QCOMPARE(form.Edit->text(), QStringLiteral("one two threetyping"));
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(share.window.errorBoxes[0].text, share.Failure("create") + "Input/output error.");

    // Sent again once the share is well, it lands as the one line it now is.
    share.fs.ClearAll();
    QTest::keyClick(form.Edit, Qt::Key_Return);
    QVERIFY(share.window.Settled());
    QCOMPARE(share.File(), before + "Anna:  one two threetyping\r\n");
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
    QVERIFY(share.WindowThreadTouchedNothing());
}

// The file is busy (another computer holds it) for longer than an instance waits: ticks are
// skipped without a box, and the sends wait, showing "…", and are tried again by themselves,
// in order, until the file is free.
void ThreadsMeetTest::ABusySendIsTriedAgainInItsTurn()
{
    StalledShare share;
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    const std::string before = share.File();
    share.fs.Fail(faultfs::FaultOp::Open, kHistory, EBUSY);
    form.Timer1->start();
    QVERIFY(MoreEnded(form, 5));
    QVERIFY(share.window.errorBoxes.empty());

    share.fs.Fail(faultfs::FaultOp::Open, kHistory, EBUSY, std::chrono::milliseconds(1500));
    SendTyped(form, QStringLiteral("one"), true);
    SendTyped(form, QStringLiteral("two"), false);
    QTRY_COMPARE_WITH_TIMEOUT(form.Edit->placeholderText(), QStringLiteral("\u2026"), kDeadlineMs);
    QVERIFY(share.window.Settled());
    form.Timer1->stop();
    QVERIFY(share.window.Settled());

    QCOMPARE(share.File(), before + "Anna:  one\r\nAnna:  two\r\n");
    QCOMPARE(share.window.HistoryShown(), share.File());
    QCOMPARE(form.Edit->text(), QString());
    QCOMPARE(form.Edit->placeholderText(), QString());
    QVERIFY(share.window.errorBoxes.empty());
    QVERIFY(share.WindowThreadTouchedNothing());
}

// A file that stays busy is reported once the send has been tried again for its bound, in one
// box; the send and those behind it come back to the input line, in order.
void ThreadsMeetTest::ASendBusyForGoodIsReportedOnce()
{
    StalledShare share;
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    const std::string before = share.File();
    share.fs.Fail(faultfs::FaultOp::Open, kHistory, EBUSY);
    SendTyped(form, QStringLiteral("one"), true);
    SendTyped(form, QStringLiteral("two"), true);
    QVERIFY(share.window.Settled());

    QCOMPARE(share.File(), before);
    QCOMPARE(form.Edit->text(), QStringLiteral("one two"));
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(share.window.errorBoxes[0].text, share.Failure("create") + "Device or resource busy.");
}

// A history past the capacity (a peer's, or a sparse file of 4 GiB) is refused from the size its
// open saw, without a read (reads would fail here), and reported once: the ticks that fail the
// same way after it open no box. A tick that succeeds ends that; the next failure is reported.
void ThreadsMeetTest::OneBoxPerFailureNotPerTick()
{
    StalledShare share;
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    const std::string before = share.File();
    std::filesystem::resize_file(share.fs.InReal(kHistory), std::uintmax_t{4} << 30);
    share.fs.Fail(faultfs::FaultOp::Read, kHistory, EIO);
    form.Timer1->start();
    QVERIFY(MoreEnded(form, 30));
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(share.window.errorBoxes[0].text, QStringLiteral("Text exceeds memo capacity."));

    share.fs.ClearAll();
    std::filesystem::resize_file(share.fs.InReal(kHistory), before.size());
    QVERIFY(MoreEnded(form, 3));
    std::filesystem::resize_file(share.fs.InReal(kHistory), std::uintmax_t{4} << 30);
    QVERIFY(MoreEnded(form, 30));
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{2});
    QCOMPARE(share.window.errorBoxes[1].text, QStringLiteral("Text exceeds memo capacity."));
    form.Timer1->stop();
    QVERIFY(share.window.Settled());
    QCOMPARE(share.window.HistoryShown(), before);
    QVERIFY(share.WindowThreadTouchedNothing());
}

// On a folder without locks, a send fails; while its box is open a tick starts and waits on the
// share. The warning of a share without locks comes once, after the box, from what the send's own
// step handed back: nothing the waiting tick does meanwhile is read (under ThreadSanitizer this
// is where the window's thread once read what the worker wrote).
void ThreadsMeetTest::TheWarningComesAfterTheBoxWhileATickRuns()
{
    StalledShare share;
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    const std::string before = share.File();
    share.fs.Fail(faultfs::FaultOp::Lock, kHistory, ENOLCK);
    share.fs.Fail(faultfs::FaultOp::Write, kHistory, EIO);
    bool tickWaited = false;
    share.window.whileErrorBoxOpen = [&] {
        if (share.window.errorBoxes.size() != 1) return;
        share.fs.Stall(kHistory);
        form.Timer1->start();
        tickWaited = share.Stalled();
        form.Timer1->stop();
    };
    SendTyped(form, QStringLiteral("hello"), true);
    QTRY_VERIFY_WITH_TIMEOUT(share.window.errorBoxes.size() >= 2, kDeadlineMs);
    QVERIFY(tickWaited);
    share.fs.ClearAll();
    QVERIFY(share.window.Settled());

    QCOMPARE(share.window.errorBoxes.size(), std::size_t{2});
    QCOMPARE(share.window.errorBoxes[0].text, QStringLiteral("Stream write error."));
    QCOMPARE(
        share.window.errorBoxes[1].text,
        QString::fromStdString("Cannot lock file \"" + share.fs.InMount(kHistory) +
                               "\". No locks available; a refresh may show a line half written "
                               "until the next one."));
    QCOMPARE(share.File(), before);
    QCOMPARE(form.Edit->text(), QStringLiteral("hello"));
}

void ThreadsMeetTest::CloseWhileFoldersHang_data()
{
    QTest::addColumn<SettingsOn>("settingsOn");
    QTest::addColumn<QString>("hangs");
    QTest::newRow("program folder on the share hangs")
        << SettingsOn::ShareProgramFolder << QStringLiteral("program");
    QTest::newRow("configuration folder on the share hangs")
        << SettingsOn::ShareConfigFolder << QStringLiteral("config");
    QTest::newRow("everything on the share hangs")
        << SettingsOn::ShareProgramFolder << QStringLiteral("*");
}

// A close while the settings' folder hangs, with or without the history's: the window closes
// while the share still hangs, and says what did not happen. The settings file is left whole.
void ThreadsMeetTest::CloseWhileFoldersHang()
{
    QFETCH(SettingsOn, settingsOn);
    QFETCH(QString, hangs);
    StalledShare share(settingsOn);
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    const std::string before = share.File();
    const std::string settingsBefore = share.SettingsFile();
    QCOMPARE(settingsBefore, share.fs.MountSlash() + "\r\nAnna\r\n50\r\n");
    // A stall for a time, not for good: a close that waits on it after all still ends, and fails.
    share.fs.Command("stall " + hangs.toStdString() + " 30000");
    form.Name->setText(QStringLiteral("Boris"));
    form.close();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), kDeadlineMs);
    QVERIFY(share.fs.Waiting("*") >= 1);  // closed while the share still hangs

    const bool historyHangs = hangs == "*";
    const std::string settingsFile = share.fs.InMount(StalledShare::SettingsName(settingsOn));
    const QString settingsTimedOut =
        QString::fromStdString("Cannot create file \"" +
                               (settingsOn == SettingsOn::ShareConfigFolder
                                    ? share.fs.InMount("no program folder/QLX_Settings.dat")
                                    : settingsFile) +
                               "\". Connection timed out.");
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
    if (historyHangs)
        QCOMPARE(share.window.errorBoxes[0].text,
                 share.Failure("open") +
                     "Connection timed out.\nThe history file may have been "
                     "written.\n" +
                     settingsTimedOut);
    else
        QCOMPARE(share.window.errorBoxes[0].text, settingsTimedOut);
    QVERIFY(share.WindowThreadTouchedNothing());

    share.fs.ClearAll();
    QVERIFY(share.WorkerIdle());
    if (!historyHangs)
        QCOMPARE(share.File(), before + chat::SessionEndMarker("Boris", kStamp) + "\r\n");
    const std::string settingsAfter = share.SettingsFile();
    QVERIFY(settingsAfter == settingsBefore ||
            settingsAfter == share.fs.MountSlash() + "\r\nBoris\r\n50\r\n");
}

// Messages that wait behind a send stalled on the share when the close gives up: the report names
// the one that may still land and those that were not sent.
void ThreadsMeetTest::MessagesStillWaitingAtACloseThatGaveUp()
{
    StalledShare share;
    QVERIFY(share.Start());
    TForm1& form = *share.window.form;
    const std::string before = share.File();
    share.fs.Stall(kHistory);
    SendTyped(form, QStringLiteral("one"), true);
    QVERIFY(share.Stalled());
    SendTyped(form, QStringLiteral("two"), true);
    form.close();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), kDeadlineMs);
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(share.window.errorBoxes[0].text,
             share.Failure("open") + "Connection timed out.\nThe message \"one\" may have been "
                                     "written.\nThe message \"two\" was not sent.");
    share.fs.ClearAll();
    QVERIFY(share.WorkerIdle());
    QCOMPARE(share.File(), before);  // the stalled send's write did not begin after the report
    QVERIFY(share.WindowThreadTouchedNothing());
}

// A settings file that does not answer at start-up: the window comes up with the defaults and the
// open's failure, timed out, and the close does not save the defaults over the file it could not
// read.
void ThreadsMeetTest::StartUpWithASettingsFileThatDoesNotAnswer()
{
    const std::string settingsName = StalledShare::SettingsName(SettingsOn::ShareProgramFolder);
    // For a time: a start-up that waits for it after all still comes up, with the file's values.
    StalledShare share(SettingsOn::ShareProgramFolder, [&](faultfs::FaultFs& fs) {
        fs.Command("stall " + settingsName + " 20000");
    });
    TForm1& form = *share.window.form;
    QCOMPARE(share.window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(share.window.errorBoxes[0].text,
             QString::fromStdString("Cannot open file \"" + share.fs.InMount(settingsName) +
                                    "\". Connection timed out."));
    QCOMPARE(form.Path->text(), QStringLiteral("C:/"));
    QCOMPARE(form.Name->text(), QStringLiteral("Gurvo"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("250"));
    QVERIFY(share.window.firstRunMessages.empty());
    QVERIFY(share.window.Show());
    QVERIFY(share.fs.Waiting(settingsName) >= 1);

    form.close();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), kDeadlineMs);
    share.fs.ClearAll();
    QVERIFY(share.WorkerIdle());
    QCOMPARE(share.SettingsFile(), share.fs.MountSlash() + "\r\nAnna\r\n50\r\n");
    QVERIFY(share.WindowThreadTouchedNothing());
}

KORVEL_OFFSCREEN_TEST_MAIN(ThreadsMeetTest)
#include "ThreadsMeetTest.moc"
