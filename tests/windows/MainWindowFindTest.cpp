// Find in the history: ctrl+F opens the find field inside the history area, typing finds as it
// goes ignoring case, Enter and F3 step through the matches both ways and wrap, "не найдено"
// shows in the field, Esc or ctrl+F closes it; new lines, a clear and a rewrite keep it open and
// its matches right; the stated keys keep their meaning.
#include <QAccessible>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "MainWindowFixture.h"
#include "OffscreenTestMain.h"
#include "ui/find/FindField.h"

namespace {

// Forty lines, a few of them with "Hello"/"привет" in several cases; the rest fill more than
// the history area shows, so that finding scrolls.
std::string Lines()
{
    std::string text;
    for (int i = 0; i < 40; ++i) {
        if (i == 3)
            text += "Boris:  hello there\r\n";
        else if (i == 20)
            text += "Anna:  HELLO again, \xcf\xd0\xc8\xc2\xc5\xd2\r\n";  // ПРИВЕТ
        else if (i == 37)
            text += "Boris:  \xef\xf0\xe8\xe2\xe5\xf2, HeLLo\r\n";  // привет
        else
            text += "Vera:  line " + std::to_string(i) + "\r\n";
    }
    return text;
}

struct FindWindow {
    explicit FindWindow(const std::string& history = Lines(), const std::string& period = "0")
        : window(WindowFixture::WithPeriod(period))
    {
        window.WriteHistoryFile(history);
    }

    bool Start()
    {
        if (!window.Show() || !QTest::qWaitForWindowActive(window.form.get())) return false;
        Form().SpeedButton3->click();  // the session starts: the history is read
        if (!window.Settled() || !window.errorBoxes.empty()) return false;
        // The session's marker left the caret at the end: back to the start, where finds begin.
        QTest::keyClick(&History(), Qt::Key_Home, Qt::ControlModifier);
        return History().Caret() == 0;
    }
    TForm1& Form() { return *window.form; }
    ui::FindField& Field() { return *window.form->Find; }
    ui::HistoryView& History() { return *window.form->History; }
    std::string_view Text() { return History().Text(); }

    void CtrlF(QWidget* in) { QTest::keyClick(in, Qt::Key_F, Qt::ControlModifier); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    }
    // The first byte of the current selection, which is the current match.
    std::size_t Selected() { return std::min(History().Anchor(), History().Caret()); }
    std::size_t Nth(std::string_view what, int n = 0)
    {
        std::size_t at = Text().find(what);
        while (n-- > 0) at = Text().find(what, at + 1);
        return at;
    }

    WindowFixture window;
};

}  // namespace

class MainWindowFindTest : public QObject {
    Q_OBJECT
private slots:
    void OpensInsideTheHistoryAndCloses_data();
    void OpensInsideTheHistoryAndCloses();
    void FindsAsYouTypeIgnoringCase_data();
    void FindsAsYouTypeIgnoringCase();
    void StepsAndWraps();
    void NotFoundInTheField_data();
    void NotFoundInTheField();
    void HighlightsEveryVisibleMatch();
    void NulAndControlBytes();
    void ChangedTextKeepsItOpenAndRight_data();
    void ChangedTextKeepsItOpenAndRight();
    void StatedKeysKeepTheirMeaning();
    void AnOrdinaryTextFieldToAccessibility();
};

void MainWindowFindTest::OpensInsideTheHistoryAndCloses_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Esc") << true;
    QTest::newRow("ctrl+F again") << false;
}

void MainWindowFindTest::OpensInsideTheHistoryAndCloses()
{
    QFETCH(bool, byEscape);
    FindWindow w;
    QVERIFY(w.Start());
    const QRect historyPlace = w.History().geometry();
    const QRect editPlace = w.Form().Edit->geometry();
    w.Form().Edit->setFocus();
    QTRY_VERIFY(w.Form().Edit->hasFocus());
    w.CtrlF(w.Form().Edit);
    QVERIFY(w.Field().IsOpen());
    QTRY_VERIFY(w.Field().hasFocus());
    // Inside the history area, along its bottom edge, as wide as it; nothing stated moved.
    QCOMPARE(w.Field().parentWidget(), &w.History());
    QCOMPARE(w.Field().geometry().bottom(), w.History().rect().bottom());
    QCOMPARE(w.Field().width(), w.History().width());
    QCOMPARE(w.History().geometry(), historyPlace);
    QCOMPARE(w.Form().Edit->geometry(), editPlace);

    if (byEscape)
        w.Key(Qt::Key_Escape);
    else
        w.CtrlF(&w.Field());
    QVERIFY(!w.Field().IsOpen());
    QTRY_VERIFY(w.Form().Edit->hasFocus());
    QVERIFY(w.History().HighlightedNeedle().empty());
}

void MainWindowFindTest::FindsAsYouTypeIgnoringCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");  // the line of the first match after the caret
    QTest::newRow("Latin, small") << "hello"
                                  << "Boris:  hello there";
    QTest::newRow("Latin, capitals") << "HELLO"
                                     << "Boris:  hello there";
    QTest::newRow("Cyrillic, small finds capitals")
        << QStringLiteral("привет") << "Anna:  HELLO again, ПРИВЕТ";
    QTest::newRow("Cyrillic, mixed") << QStringLiteral("ПрИвЕт") << "Anna:  HELLO again, ПРИВЕТ";
}

void MainWindowFindTest::FindsAsYouTypeIgnoringCase()
{
    QFETCH(QString, typed);
    QFETCH(QString, line);
    FindWindow w;
    QVERIFY(w.Start());
    w.CtrlF(&w.History());
    // Each character finds at once, from the caret at the start; the match grows in place.
    WindowFixture::Type(&w.Field(), typed.left(1));
    QVERIFY(w.History().HasSelection());
    WindowFixture::Type(&w.Field(), typed.mid(1));
    const std::size_t at = w.Selected();
    QCOMPARE(std::max(w.History().Anchor(), w.History().Caret()) - at, std::size_t(typed.size()));
    const std::size_t lineStart = w.Text().rfind('\n', at) + 1;
    QCOMPARE(ui::FromCp1251(w.Text().substr(lineStart, w.Text().find('\r', at) - lineStart)), line);
    QCOMPARE(w.Field().Status(), QString());
    // Scrolled into view, above the field.
    const QRect shown = w.History().ByteRect(w.History().Caret());
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.bottom() < w.Field().geometry().top());
}

void MainWindowFindTest::StepsAndWraps()
{
    FindWindow w;
    QVERIFY(w.Start());
    w.CtrlF(&w.History());
    const std::string before = w.window.HistoryFile();
    WindowFixture::Type(&w.Field(), QStringLiteral("hello"));
    const std::size_t first = w.Nth("hello"), second = w.Nth("HELLO"), third = w.Nth("HeLLo");
    QCOMPARE(w.Selected(), first);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::size_t at;
        const char* status;
    } steps[] = {
        {Qt::Key_Return, Qt::NoModifier, second, ""},
        {Qt::Key_F3, Qt::NoModifier, third, ""},
        {Qt::Key_Return, Qt::NoModifier, first, "с начала"},
        {Qt::Key_F3, Qt::ShiftModifier, third, "с конца"},
        {Qt::Key_Return, Qt::ShiftModifier, second, ""},
        {Qt::Key_Enter, Qt::ShiftModifier, first, ""},
    };
    for (const auto& step : steps) {
        w.Key(step.key, step.modifiers);
        QCOMPARE(w.Selected(), step.at);
        QCOMPARE(w.Field().Status(), QString::fromUtf8(step.status));
        QVERIFY(w.Field().hasFocus());
    }
    // F3 from the history area too, while the field is open; none of it sent anything.
    w.History().setFocus();
    QTRY_VERIFY(w.History().hasFocus());
    w.Key(Qt::Key_F3);
    QCOMPARE(w.Selected(), second);
    QVERIFY(w.window.Settled());
    QCOMPARE(w.window.HistoryFile(), before);
}

void MainWindowFindTest::NotFoundInTheField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("no such text") << "zebra";
    QTest::newRow("a character Windows-1251 lacks") << QStringLiteral("hello \u65e5");
    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('h'));
}

void MainWindowFindTest::NotFoundInTheField()
{
    QFETCH(QString, typed);
    FindWindow w;
    QVERIFY(w.Start());
    w.CtrlF(&w.History());
    w.Field().setText(typed);
    emit w.Field().textEdited(typed);
    QCOMPARE(w.Field().Status(), QStringLiteral("не найдено"));
    QVERIFY(!w.History().HasSelection());
    QVERIFY(w.window.errorBoxes.empty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Taken back to what is there: found again, the text said no more.
    w.Field().setText(QStringLiteral("hello"));
    emit w.Field().textEdited(QStringLiteral("hello"));
    QCOMPARE(w.Field().Status(), QString());
    QCOMPARE(w.Selected(), w.Nth("hello"));
}

// Each match on screen has the highlight behind it; text that is no match has none.
void MainWindowFindTest::HighlightsEveryVisibleMatch()
{
    FindWindow w("Vera:  cat and CAT and dog\r\nBoris:  Cat\r\n");
    QVERIFY(w.Start());
    w.CtrlF(&w.History());
    const auto background = [&](std::size_t byte) {
        const QImage shot = w.History().grab().toImage();
        const QRect at = w.History().ByteRect(byte);
        return shot.pixelColor(at.left() + 1, at.top() + 1);
    };
    const QColor plain = background(w.Nth("dog"));
    WindowFixture::Type(&w.Field(), QStringLiteral("cat"));
    QCOMPARE(w.Selected(), w.Nth("cat"));
    w.History().setFocus();  // the selection aside, the others are highlighted alike
    QVERIFY(background(w.Nth("CAT")) != plain);
    QVERIFY(background(w.Nth("Cat")) != plain);
    QCOMPARE(background(w.Nth("CAT")), background(w.Nth("Cat")));
    QCOMPARE(background(w.Nth("dog")), plain);
    QCOMPARE(background(w.Nth("and")), plain);
}

void MainWindowFindTest::NulAndControlBytes()
{
    const std::string history =
        std::string(500, '\0') + "\x01\x02 Zed \x1f" + std::string(500, '\0') + "\r\n";
    FindWindow w(history);
    QVERIFY(w.Start());
    w.CtrlF(&w.History());
    WindowFixture::Type(&w.Field(), QStringLiteral("zED"));
    QCOMPARE(w.Selected(), history.find("Zed"));
    WindowFixture::Type(&w.Field(), QStringLiteral("x"));
    QCOMPARE(w.Field().Status(), QStringLiteral("не найдено"));
}

void MainWindowFindTest::ChangedTextKeepsItOpenAndRight_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("lines arrive") << "arrive";
    QTest::newRow("cleared") << "clear";
    QTest::newRow("rewritten") << "rewrite";
}

void MainWindowFindTest::ChangedTextKeepsItOpenAndRight()
{
    QFETCH(QString, change);
    FindWindow w(Lines(), "10");
    QVERIFY(w.Start());
    w.CtrlF(&w.History());
    WindowFixture::Type(&w.Field(), QStringLiteral("hello"));
    w.Key(Qt::Key_Return);
    const std::size_t second = w.Nth("HELLO");
    QCOMPARE(w.Selected(), second);

    std::string expected;
    if (change == "arrive") {
        expected = w.window.HistoryFile() + "Boris:  one more hello\r\n";
    } else if (change == "rewrite") {
        expected = "Vera:  nothing here\r\nVera:  HELLO at last\r\n";
    }
    if (change == "clear") {
        w.Form().SpeedButton4->click();
        QVERIFY(w.window.Settled());
        expected = w.window.HistoryFile();
    } else if (change == "arrive") {
        // Appended, as another computer's send adds it: written anew, the file would be empty
        // for a moment, and a tick that read it then would see the history replaced.
        std::ofstream(w.window.dir.File("share/QLX_file.txt"), std::ios::binary | std::ios::app)
            << "Boris:  one more hello\r\n";
    } else {
        w.window.WriteHistoryFile(expected);
    }
    QTRY_COMPARE(w.window.HistoryShown(), expected);
    QVERIFY(w.Field().IsOpen());
    QVERIFY(w.Field().hasFocus());
    QCOMPARE(w.Field().text(), QStringLiteral("hello"));
    QCOMPARE(w.History().HighlightedNeedle(), std::string("hello"));
    if (change == "arrive") {
        // The current match stands; the next steps reach the new line.
        QCOMPARE(w.Selected(), second);
        w.Key(Qt::Key_Return);
        w.Key(Qt::Key_Return);
        QCOMPARE(w.Selected(), w.Nth("hello", 1));
    } else if (change == "rewrite") {
        QCOMPARE(w.Selected(), w.Nth("HELLO"));
    } else {
        QCOMPARE(w.Field().Status(), QStringLiteral("не найдено"));
    }
}

// Enter in the input line still sends and F1 still opens About while the field is open.
void MainWindowFindTest::StatedKeysKeepTheirMeaning()
{
    FindWindow w;
    QVERIFY(w.Start());
    w.CtrlF(&w.History());
    QTest::keyClick(&w.Field(), Qt::Key_F1);
    QCOMPARE(w.window.desktop->aboutOpened, 1);
    w.Form().Edit->setFocus();
    QTRY_VERIFY(w.Form().Edit->hasFocus());
    WindowFixture::Type(w.Form().Edit, QStringLiteral("sent"));
    w.Key(Qt::Key_Return);
    QVERIFY(w.window.Settled());
    QVERIFY(w.window.HistoryFile().find("Anna:  sent") != std::string::npos);
    QVERIFY(w.Field().IsOpen());
}

void MainWindowFindTest::AnOrdinaryTextFieldToAccessibility()
{
    FindWindow w;
    QVERIFY(w.Start());
    w.CtrlF(&w.History());
    WindowFixture::Type(&w.Field(), QStringLiteral("zebra"));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(&w.Field());
    QVERIFY(field != nullptr);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("найти"));
    QCOMPARE(field->text(QAccessible::Value), QStringLiteral("zebra"));
    QCOMPARE(field->text(QAccessible::Description), QStringLiteral("не найдено"));
    QVERIFY(field->textInterface() != nullptr);
    // Reached from the history area, whose child it is, as a screen reader walks the window.
    QAccessibleInterface* history = QAccessible::queryAccessibleInterface(&w.History());
    QCOMPARE(field->parent(), history);
    QCOMPARE(history->indexOfChild(field), 0);
}

KORVEL_OFFSCREEN_TEST_MAIN(MainWindowFindTest)
#include "MainWindowFindTest.moc"
