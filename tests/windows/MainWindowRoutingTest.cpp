// Each event of the main window runs its operation: the buttons, Enter in the input line, the
// timer's ticks and the window's closing, with failures shown in the error box.
#include <QLineEdit>
#include <clocale>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <locale.h>

#include "MainWindowFixture.h"
#include "OffscreenTestMain.h"
#include "Unit2.h"

namespace {

const std::string kClear = "{ \xCE\xF7\xE8\xF9\xE5\xED\xEE 12:00:00-01.02.2003-Anna }";
const std::string kStart = "{ \xD1\xE5\xE0\xED\xF1 \xED\xE0\xF7\xE0\xF2 Anna-12:00:00-01.02.2003 }";
const std::string kEnd =
    "{ \xD1\xE5\xE0\xED\xF1 \xE7\xE0\xE2\xE5\xF0\xF8\xE5\xED Anna-12:00:00-01.02.2003 }";

// Clears the history and starts a session, as a user starting a new shared history does.
[[nodiscard]] bool ClearAndStart(WindowFixture& window)
{
    QTest::mouseClick(window.form->SpeedButton4, Qt::LeftButton);
    if (!window.Settled()) return false;
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    return window.Settled();
}

void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &press);
}

}  // namespace

class MainWindowRoutingTest : public QObject {
    Q_OBJECT
private slots:
    void SendButton();
    void EnterSends_data();
    void EnterSends();
    void FailedSendKeepsTyping();
    void TextsBeyondWindows1251OnScreen();
    void StartSessionAfterClear();
    void HistoryFollowsTheFile();
    void TimerKeepsItsRhythm();
    void OneRefreshBoxAtATime();
    void TicksRefreshWhileAboutIsOpen();
    void CloseRunsEndOfSessionOnce_data();
    void CloseRunsEndOfSessionOnce();
    void FailedEndOfSessionStillCloses();
    void LogOffSkipsEndOfSession();
};

void MainWindowRoutingTest::SendButton()
{
    WindowFixture window;
    QVERIFY(window.Show());
    WindowFixture::Type(window.form->Edit, QStringLiteral("Привет, 中"));
    QTest::mouseClick(window.form->SpeedButton2, Qt::LeftButton);
    QVERIFY(window.Settled());
    const std::string line = "Anna:  \xCF\xF0\xE8\xE2\xE5\xF2, ?\r\n";
    QCOMPARE(window.HistoryFile(), line);
    QCOMPARE(window.HistoryShown(), line);
    QCOMPARE(window.form->Edit->text(), QString());
    QVERIFY(window.errorBoxes.empty());
}

void MainWindowRoutingTest::EnterSends_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("sends");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << true;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("another key") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Return in another field")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false;
}

// Every key-down of Enter sends, auto-repeated ones too, and the key still reaches the line.
void MainWindowRoutingTest::EnterSends()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, sends);
    WindowFixture window;
    QVERIFY(window.Show());
    QLineEdit* target = QTest::currentDataTag() == QByteArray("Return in another field")
                            ? window.form->Name
                            : window.form->Edit;
    window.form->Edit->setText(QStringLiteral("hi"));
    QSignalSpy reachedLine(target, &QLineEdit::returnPressed);
    PressKey(target, key, modifiers, false);
    PressKey(target, key, modifiers, true);
    QVERIFY(window.Settled());
    if (!sends) {
        QVERIFY(!window.HistoryFileExists());
        QCOMPARE(window.form->Edit->text(), QStringLiteral("hi"));
        return;
    }
    QCOMPARE(window.HistoryFile(), std::string("Anna:  hi\r\nAnna:  \r\n"));
    QCOMPARE(window.HistoryShown(), window.HistoryFile());
    if (modifiers == Qt::NoModifier) QCOMPARE(reachedLine.count(), 2);
}

// A send that could not be written leaves the typed text for another try, and says why.
void MainWindowRoutingTest::FailedSendKeepsTyping()
{
    WindowFixture window;
    QVERIFY(window.Show());
    window.form->Path->setText(QString::fromStdString(window.Share() + "missing/"));
    window.form->Edit->setText(QStringLiteral("hi"));
    QTest::mouseClick(window.form->SpeedButton2, Qt::LeftButton);
    QVERIFY(window.Settled());
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QVERIFY2(window.errorBoxes[0].text.startsWith("Cannot create file \""),
             qPrintable(window.errorBoxes[0].text));
    QVERIFY(window.errorBoxes[0].text.endsWith('.'));
    QCOMPARE(window.form->Edit->text(), QStringLiteral("hi"));
    QCOMPARE(window.HistoryShown(), std::string());
}

// The folder is used as typed, letters Windows-1251 lacks included, and the error box shows it
// so, with the system's words in the user's language, Greek too. The settings file still gets
// the folder in Windows-1251.
void MainWindowRoutingTest::TextsBeyondWindows1251OnScreen()
{
    WindowFixture window;
    QVERIFY(window.Show());
    const std::string folder = window.Share() + "jürgen/";
    std::filesystem::create_directory(folder);
    window.form->Path->setText(QString::fromStdString(folder));
    QTest::mouseClick(window.form->SpeedButton4, Qt::LeftButton);
    QVERIFY(window.Settled());
    QVERIFY(window.errorBoxes.empty());
    QCOMPARE(window.dir.Read("share/jürgen/QLX_file.txt"), kClear);
    QCOMPARE(window.form->Path->text(), QString::fromStdString(folder));

    // The program's locale, not the test thread's: the file work runs on the window's worker.
    const std::string previous = setlocale(LC_ALL, nullptr);
    QVERIFY2(setlocale(LC_ALL, "el_GR.UTF-8") != nullptr, "el_GR.UTF-8 is not installed");
    window.form->Path->setText(QString::fromStdString(folder + "λείπει/"));
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    const bool settled = window.Settled();
    setlocale(LC_ALL, previous.c_str());
    QVERIFY(settled);
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(
        window.errorBoxes[0].text,
        QString::fromStdString("Cannot open file \"" + folder +
                               "λείπει/QLX_file.txt\". Δεν υπάρχει τέτοιο αρχείο ή κατάλογος."));

    window.form->Path->setText(QString::fromStdString(folder));
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.Settled());
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(window.SettingsFile(), window.Share() + "j?rgen/\r\nAnna\r\n250\r\n");
}

// A new shared history starts with a clear: starting a session on no file fails and leaves the
// timer off; after the clear it starts, and the settings are saved.
void MainWindowRoutingTest::StartSessionAfterClear()
{
    WindowFixture window;
    QVERIFY(window.Show());
    window.form->Name->setText(QStringLiteral("Anna"));
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.Settled());
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QVERIFY(window.errorBoxes[0].text.startsWith("Cannot open file \""));
    QVERIFY(!window.form->Timer1->isActive());
    QVERIFY(!window.HistoryFileExists());

    QTest::mouseClick(window.form->SpeedButton4, Qt::LeftButton);
    QVERIFY(window.Settled());
    QCOMPARE(window.HistoryFile(), kClear);
    QCOMPARE(window.HistoryShown(), kClear);
    QVERIFY(!window.form->Timer1->isActive());

    window.form->Edit1->setText(QStringLiteral("$FA"));
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.Settled());
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(window.HistoryFile(), kClear + "\r\n" + kStart);
    QCOMPARE(window.HistoryShown(), window.HistoryFile());
    QVERIFY(window.form->Timer1->isActive());
    QCOMPARE(window.form->Timer1->interval(), 250);
    QCOMPARE(window.SettingsFile(), window.Share() + "\r\nAnna\r\n$FA\r\n");
}

// Whatever others do to the file, the ticks bring the history area to the file's text; a line
// this window sends shows with the caret after it, a text that a tick brings shows from its start.
void MainWindowRoutingTest::HistoryFollowsTheFile()
{
    WindowFixture window(WindowFixture::WithPeriod("10"));
    QVERIFY(window.Show());
    QVERIFY(ClearAndStart(window));
    QCOMPARE(window.form->History->Caret(), window.HistoryFile().size());

    const std::vector<std::string> others = {
        // Another writer adds a line after ours.
        kClear + "\r\n" + kStart + "\r\nBoris:  \xEF\xF0\xE8\xE2\xE5\xF2\r\n",
        // ... and one more, after a line that ended with its break.
        kClear + "\r\n" + kStart + "\r\nBoris:  \xEF\xF0\xE8\xE2\xE5\xF2\r\nBoris:  again",
        // A clear elsewhere replaces everything.
        "{ cleared by Boris }",
        "{ cleared by Boris }\r\n\r\nBoris:  after an empty line",
    };
    for (const std::string& text : others) {
        window.WriteHistoryFile(text);
        QTRY_COMPARE(window.HistoryShown(), text);
        QCOMPARE(window.form->History->Caret(), std::size_t{0});
    }
    window.form->Edit->setText(QStringLiteral("mine"));
    QTest::mouseClick(window.form->SpeedButton2, Qt::LeftButton);
    QVERIFY(window.Settled());
    QCOMPARE(window.HistoryShown(), others.back() + "\r\nAnna:  mine");
    QCOMPARE(window.HistoryShown(), window.HistoryFile());
    QCOMPARE(window.form->History->Caret(), window.HistoryFile().size());
    QVERIFY(window.errorBoxes.empty());
}

// Starting a session again with the same period leaves the running timer alone; another period
// takes effect at once; 0 stops the ticks; a period that is no number changes nothing.
void MainWindowRoutingTest::TimerKeepsItsRhythm()
{
    WindowFixture window(WindowFixture::WithPeriod("5000"));
    QVERIFY(window.Show());
    QVERIFY(ClearAndStart(window));
    QTimer& timer = *window.form->Timer1;
    QVERIFY(timer.isActive());

    // A restarted timer would count its 5 s afresh.
    QTest::qWait(1000);
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.Settled());
    QVERIFY2(timer.remainingTime() <= 4500, qPrintable(QString::number(timer.remainingTime())));

    window.form->Edit1->setText(QStringLiteral(" 300"));
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.Settled());
    QCOMPARE(timer.interval(), 300);
    QVERIFY(timer.isActive());

    window.form->Edit1->setText(QStringLiteral("300 "));
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.Settled());
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(window.errorBoxes[0].text, QStringLiteral("'300 ' is not a valid integer value."));
    QCOMPARE(timer.interval(), 300);
    QVERIFY(timer.isActive());

    window.form->Edit1->setText(QStringLiteral("0"));
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.Settled());
    QVERIFY(!timer.isActive());
    const std::string file = window.HistoryFile();
    int starts = 0;
    for (std::size_t at = file.find(kStart); at != std::string::npos;
         at = file.find(kStart, at + 1))
        ++starts;
    QCOMPARE(starts, 4);
}

// One box per failure, not per tick: while the box of a failing refresh is open, the ticks go on
// failing without adding boxes, and once it is closed, ticks that fail the same way add none
// either. A tick that succeeds, or one that fails otherwise, reports again.
void MainWindowRoutingTest::OneRefreshBoxAtATime()
{
    WindowFixture window(WindowFixture::WithPeriod("10"));
    QVERIFY(window.Show());
    QVERIFY(ClearAndStart(window));
    const ui::FileWorker& work = window.form->FileWork();
    // Waits until `count` more ticks have ended.
    const auto ticksEnded = [&](std::uint64_t count) {
        const std::uint64_t from = work.Ended();
        return QTest::qWaitFor([&] { return work.Ended() >= from + count; }, 30000);
    };
    std::size_t boxesWhileOpen = 0;
    int opened = 0;
    window.whileErrorBoxOpen = [&] {
        if (++opened > 1) return;
        QVERIFY(ticksEnded(20));
        boxesWhileOpen = window.errorBoxes.size();
    };
    const std::string history = window.HistoryFile();
    std::filesystem::remove(window.dir.File("share/QLX_file.txt"));
    QTRY_COMPARE(window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(boxesWhileOpen, std::size_t{1});
    QVERIFY(window.errorBoxes[0].text.startsWith("Cannot open file \""));
    QVERIFY(ticksEnded(20));
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QVERIFY(window.form->Timer1->isActive());

    // The file comes back: a tick succeeds, and the next failure is reported again.
    window.WriteHistoryFile(history);
    QVERIFY(ticksEnded(2));
    std::filesystem::remove(window.dir.File("share/QLX_file.txt"));
    QTRY_COMPARE(window.errorBoxes.size(), std::size_t{2});
    QVERIFY(ticksEnded(20));
    QCOMPARE(window.errorBoxes.size(), std::size_t{2});
}

// While the About window is open, the ticks go on refreshing: their results come back from the
// file worker into the About window's event loop.
void MainWindowRoutingTest::TicksRefreshWhileAboutIsOpen()
{
    WindowFixture window(WindowFixture::WithPeriod("10"));
    QVERIFY(window.Show());
    QVERIFY(ClearAndStart(window));
    Form2 = new TForm2;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        window.WriteHistoryFile(window.HistoryFile() + "Boris:  hi\r\n");
        shown = QTest::qWaitFor([&] { return window.HistoryShown() == window.HistoryFile(); });
        Form2->close();
    });
    window.desktop->realAbout = true;
    window.form->SpeedButton9Click();
    delete Form2;
    Form2 = nullptr;
    QVERIFY(shown);
}

void MainWindowRoutingTest::CloseRunsEndOfSessionOnce_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("close button") << true;
    QTest::newRow("window closed") << false;
}

// Also without a started session; closing again, or the application quitting after the window
// has closed, adds no second marker.
void MainWindowRoutingTest::CloseRunsEndOfSessionOnce()
{
    QFETCH(bool, byButton);
    WindowFixture window;
    QVERIFY(window.Show());
    window.form->Name->setText(QStringLiteral("Anna"));
    window.form->Edit1->setText(QStringLiteral("500"));
    if (byButton)
        QTest::mouseClick(window.form->SpeedButton1, Qt::LeftButton);
    else
        window.form->close();
    QTRY_VERIFY(!window.form->isVisible());
    QCOMPARE(window.HistoryFile(), kEnd + "\r\n");
    QCOMPARE(window.SettingsFile(), window.Share() + "\r\nAnna\r\n500\r\n");
    window.form->close();
    QVERIFY(window.Settled());
    QCOMPARE(window.HistoryFile(), kEnd + "\r\n");
    QVERIFY(window.errorBoxes.empty());
}

// A failing end of session is reported, and the window closes all the same.
void MainWindowRoutingTest::FailedEndOfSessionStillCloses()
{
    WindowFixture window;
    QVERIFY(window.Show());
    window.form->Path->setText(QString::fromStdString(window.Share() + "missing/"));
    QTest::mouseClick(window.form->SpeedButton1, Qt::LeftButton);
    QTRY_VERIFY(!window.form->isVisible());
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QVERIFY(window.errorBoxes[0].text.startsWith("Cannot create file \""));
    QCOMPARE(window.SettingsFile(), window.Share() + "missing/\r\nAnna\r\n250\r\n");
}

// When the log-on ends, the session manager has the application quit with the window open: the
// window closes without a session-end marker and without saving the settings.
void MainWindowRoutingTest::LogOffSkipsEndOfSession()
{
    WindowFixture window;
    QVERIFY(window.Show());
    QVERIFY(ClearAndStart(window));
    const std::string before = window.HistoryFile();
    window.form->Name->setText(QStringLiteral("Boris"));
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    window.form->close();
    QVERIFY(!window.form->isVisible());
    QCOMPARE(window.HistoryFile(), before);
    QCOMPARE(window.SettingsFile(), window.Share() + "\r\nAnna\r\n250\r\n");
}

KORVEL_OFFSCREEN_TEST_MAIN(MainWindowRoutingTest)
#include "MainWindowRoutingTest.moc"
