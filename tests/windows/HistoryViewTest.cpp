// The history view with the window's real font: wrapping, where a change leaves the caret and
// the first line, the caret and selection by keys and mouse, copying, the wheel, and what a screen
// reader reads through the accessibility interface.
#include <QAccessible>
#include <QClipboard>
#include <QFontMetricsF>
#include <QtTest>
#include <string>

#include "OffscreenTestMain.h"
#include "ui/Fonts.h"
#include "ui/history/HistoryFont.h"
#include "ui/history/HistoryView.h"
#include "ui/ScreenText.h"

namespace {

using Change = ui::HistoryView::Change;

// Windows-1251 bytes from UTF-8, as the history holds them.
std::string Cp(const char* utf8) { return ui::ToCp1251(QString::fromUtf8(utf8)); }

std::string ChatLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Boris:  " + Cp("привет, как дела? ") + "line " + std::to_string(i) + "\r\n";
    return text;
}

struct ShownHistory {
    ShownHistory()
    {
        view.setFont(ui::WindowsFont(QStringLiteral("Tahoma"), 11));
        view.resize(249, 345);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    void Take(const std::string& bytes, Change::Kind kind = Change::Kind::Replaced,
              Change::Caret caret = Change::Caret::Start)
    {
        Change change;
        change.kind = kind;
        change.keptBytes = text.size();
        change.caret = caret;
        text = bytes;
        view.Show(text, change);
    }
    // The width a piece of text takes when drawn, in pixels.
    qreal Width(const QString& shown) const
    {
        return QFontMetricsF(ui::HistoryDrawingFont(view.font())).horizontalAdvance(shown);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view, Qt::Key(key), modifiers);
    }
    bool CaretShown() { return !view.ByteRect(view.Caret()).isEmpty(); }
    std::string text;
    ui::HistoryView view;
};

} // namespace

class HistoryViewTest : public QObject {
    Q_OBJECT
private slots:
    void WrapsAtWordsWithTheRealFont();
    void ChangesPlaceTheCaretAsBefore();
    void KeysMoveTheCaret();
    void MouseSelects();
    void CopiesWhatIsShown();
    void ReadOnlyAndTheWheel();
    void FontChangeRewraps();
    void AGiantLineShowsAtOnce();
    void ScreenReaderReadsIt();
};

// Each visual line is as long as fits: its words (trailing blanks aside) fit the width, and the
// next line's first word would not have; a word wider than the view breaks where it stops fitting.
void HistoryViewTest::WrapsAtWordsWithTheRealFont()
{
    ShownHistory shown;
    const std::string word(120, 'W');
    shown.Take(Cp("Анна:  короткие слова, и ещё немного слов, чтобы строка вышла длинной ") +
               word + " tail words here\r\nnext");
    const qreal width = shown.view.width() - 8;
    const QStringList lines = shown.view.VisibleLines();
    QVERIFY(lines.size() > 6);
    QCOMPARE(ui::ToCp1251(lines.join(QString())), shown.text.substr(0, shown.text.size() - 6) + "next");
    for (int i = 0; i + 1 < lines.size() - 1; ++i) {
        const QString line = lines[i];
        QVERIFY2(shown.Width(line.trimmed()) <= width + 0.5, qPrintable(line));
        const QString next = lines[i + 1];
        const QString nextPiece = line.endsWith(' ') ? next.section(' ', 0, 0) : next.left(1);
        QVERIFY2(shown.Width(line + nextPiece) > width - 0.5, qPrintable(line + "|" + nextPiece));
    }
}

// After a read or a clear the first line is at the top and the caret at the start, nothing
// selected; after a line this window added, the caret is after it and in view; a tick that
// changed nothing leaves all as it was.
void HistoryViewTest::ChangesPlaceTheCaretAsBefore()
{
    ShownHistory shown;
    shown.Take(ChatLines(200));
    QCOMPARE(shown.view.Caret(), std::size_t{0});
    shown.Key(Qt::Key_End, Qt::ControlModifier);
    shown.Key(Qt::Key_Up, Qt::ShiftModifier);
    const std::size_t top = shown.view.FirstShownByte(), caret = shown.view.Caret();
    QVERIFY(top > 0);
    QVERIFY(shown.view.HasSelection());

    Change unchanged;
    unchanged.redraw = true;
    shown.view.Show(shown.text, unchanged);
    QCOMPARE(shown.view.FirstShownByte(), top);
    QCOMPARE(shown.view.Caret(), caret);
    QVERIFY(shown.view.HasSelection());

    shown.Take(shown.text + "Boris:  new\r\n", Change::Kind::Extended);
    QCOMPARE(shown.view.Caret(), std::size_t{0});
    QCOMPARE(shown.view.FirstShownByte(), std::size_t{0});
    QVERIFY(!shown.view.HasSelection());

    shown.Take(shown.text + "Anna:  mine", Change::Kind::Extended, Change::Caret::End);
    QCOMPARE(shown.view.Caret(), shown.text.size());
    QVERIFY(shown.CaretShown());
    QVERIFY(shown.view.VisibleLines().contains("Anna:  mine"));

    shown.Take("{ cleared }");
    QCOMPARE(shown.view.Caret(), std::size_t{0});
    QCOMPARE(shown.view.FirstShownByte(), std::size_t{0});
    QCOMPARE(shown.view.VisibleLines(), QStringList{"{ cleared }"});
}

void HistoryViewTest::KeysMoveTheCaret()
{
    ShownHistory shown;
    const std::string first = Cp("Привет, мир");
    shown.Take(first + "\r\n" + ChatLines(100));
    ui::HistoryView& view = shown.view;
    shown.Key(Qt::Key_End);
    QCOMPARE(view.Caret(), first.size());
    shown.Key(Qt::Key_Right);  // over the line break in one step
    QCOMPARE(view.Caret(), first.size() + 2);
    shown.Key(Qt::Key_Left);
    QCOMPARE(view.Caret(), first.size());
    shown.Key(Qt::Key_Home);
    shown.Key(Qt::Key_Right, Qt::ShiftModifier);
    shown.Key(Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(view.SelectedText(), QString::fromUtf8("Пр"));
    QCOMPARE(view.Anchor(), std::size_t{0});

    // Down and Up keep the column, on wrapped lines too.
    shown.Key(Qt::Key_Down);
    shown.Key(Qt::Key_Down);
    const QRect below = view.ByteRect(view.Caret());
    shown.Key(Qt::Key_Down);
    shown.Key(Qt::Key_Up);
    QCOMPARE(view.ByteRect(view.Caret()).x(), below.x());
    QVERIFY(!view.HasSelection());

    // Page Down moves the view and the caret by the rows shown.
    shown.Key(Qt::Key_Home, Qt::ControlModifier);
    shown.Key(Qt::Key_PageDown);
    ui::VisualLine page = view.Layout().At(0);
    for (int i = 0; i < view.Rows(); ++i) view.Layout().Next(page);
    QCOMPARE(view.FirstShownByte(), page.begin);
    QCOMPARE(view.Layout().At(view.Caret()).begin, page.begin);
    QVERIFY(view.FirstShownByte() > 0);
    QVERIFY(shown.CaretShown());
    shown.Key(Qt::Key_PageUp);
    QCOMPARE(view.FirstShownByte(), std::size_t{0});

    shown.Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(view.Caret(), shown.text.size());
    QCOMPARE(view.Anchor(), std::size_t{0});
    QVERIFY(shown.CaretShown());
}

void HistoryViewTest::MouseSelects()
{
    ShownHistory shown;
    shown.Take(Cp("Анна:  добрый день\r\nBoris:  hello there"));
    ui::HistoryView& view = shown.view;
    const auto at = [&](std::size_t byte) { return view.ByteRect(byte).topLeft() + QPoint(1, 3); };
    QTest::mouseClick(&view, Qt::LeftButton, {}, at(7));
    QCOMPARE(view.Caret(), std::size_t{7});
    QVERIFY(!view.HasSelection());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, at(13));
    QCOMPARE(view.SelectedText(), QString::fromUtf8("добрый"));

    QTest::mousePress(&view, Qt::LeftButton, {}, at(2));
    QTest::mouseMove(&view, at(28));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(28));
    QCOMPARE(view.SelectedText(), QString::fromUtf8("на:  добрый день\nBoris:  "));

    QTest::mouseDClick(&view, Qt::LeftButton, {}, at(36));
    QCOMPARE(view.SelectedText(), QString("there"));
}

// Copy puts the selection on the clipboard as it is shown: line breaks as "\n", a NUL as its mark.
void HistoryViewTest::CopiesWhatIsShown()
{
    ShownHistory shown;
    shown.Take(Cp("Привет\r\nмир") + std::string(1, '\0') + "!");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    shown.Key(Qt::Key_C, Qt::ControlModifier);  // nothing selected: nothing copied
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
    shown.Key(Qt::Key_A, Qt::ControlModifier);
    shown.Key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("Привет\nмир\u2400!"));
    shown.view.Select(3, 10);
    shown.view.Copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("вет\nми"));
}

// Typing changes nothing and goes on to the window; the wheel scrolls three lines a notch and no
// further than the last line at the bottom.
void HistoryViewTest::ReadOnlyAndTheWheel()
{
    ShownHistory shown;
    shown.Take(ChatLines(100));
    ui::HistoryView& view = shown.view;
    for (int key : {int(Qt::Key_X), int(Qt::Key_Backspace), int(Qt::Key_Delete), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_X ? "x" : "");
        QApplication::sendEvent(&view, &press);
        QVERIFY(!press.isAccepted());
    }
    QCOMPARE(view.Caret(), std::size_t{0});
    QCOMPARE(view.CharacterCount(), shown.text.size() - 100);

    const auto wheel = [&](int notches) {
        const QPoint at(50, 50);
        QWheelEvent event(at, view.mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
    wheel(-1);
    ui::VisualLine line = view.Layout().At(0);
    for (int i = 0; i < QApplication::wheelScrollLines(); ++i) view.Layout().Next(line);
    QCOMPARE(view.FirstShownByte(), line.begin);
    wheel(-1000);
    const std::size_t last = view.FirstShownByte();
    shown.Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view.FirstShownByte(), last);
    wheel(1000);
    QCOMPARE(view.FirstShownByte(), std::size_t{0});
}

// A larger font wraps into more visual lines; the top stays on the line it showed.
void HistoryViewTest::FontChangeRewraps()
{
    ShownHistory shown;
    shown.Take(ChatLines(50));
    ui::HistoryView& view = shown.view;
    const auto longest = [&] {
        qsizetype most = 0;
        for (const QString& line : view.VisibleLines()) most = std::max(most, line.size());
        return most;
    };
    shown.Key(Qt::Key_PageDown);
    const std::size_t top = view.FirstShownByte();
    QVERIFY(top > 0);
    const int rowsBefore = view.Rows();
    const qsizetype longestBefore = longest();
    QFont larger = view.font();
    larger.setPixelSize(22);
    view.setFont(larger);
    QVERIFY(view.Rows() < rowsBefore);
    QVERIFY(longest() < longestBefore);
    QCOMPARE(view.FirstShownByte(), view.Layout().At(top).begin);
}

// A mebibyte in one line without a blank: the view shows its first screen and its last at once.
void HistoryViewTest::AGiantLineShowsAtOnce()
{
    ShownHistory shown;
    std::string giant(1 << 20, 'x');
    giant[5] = '\0';
    shown.Take("{ cleared }\r\n" + giant);
    ui::HistoryView& view = shown.view;
    const QStringList lines = view.VisibleLines();
    QVERIFY(lines.size() >= view.Rows());
    QCOMPARE(lines[1].left(6), QString::fromUtf8("xxxxx\u2400"));
    shown.Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view.Caret(), shown.text.size());
    QVERIFY(shown.CaretShown());
    QVERIFY(view.FirstShownByte() > shown.text.size() - 10000);
    shown.Key(Qt::Key_PageUp);
    shown.Key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.FirstShownByte(), std::size_t{0});
}

void HistoryViewTest::ScreenReaderReadsIt()
{
    ShownHistory shown;
    shown.Take(Cp("Анна:  добрый день\r\nBoris:  ") + std::string(1, '\0') + " hi\r\n");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shown.view);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    const QString whole = QString::fromUtf8("Анна:  добрый день\nBoris:  \u2400 hi\n");
    QCOMPARE(text->characterCount(), int(whole.size()));
    QCOMPARE(text->text(0, text->characterCount()), whole);
    QCOMPARE(accessible->text(QAccessible::Value), whole);
    QCOMPARE(text->text(19, 24), QString("Boris"));

    shown.view.Select(18, 22);  // bytes: after the first line's CR LF one more than characters
    QCOMPARE(text->cursorPosition(), 21);
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(QPair(start, end), QPair(18, 21));
    text->setSelection(0, 7, 13);
    QCOMPARE(shown.view.SelectedText(), QString::fromUtf8("добрый"));
    text->setCursorPosition(20);
    QCOMPARE(text->selectionCount(), 0);

    QCOMPARE(text->textAtOffset(9, QAccessible::WordBoundary, &start, &end), QString::fromUtf8("добрый"));
    QCOMPARE(QPair(start, end), QPair(7, 13));
    QCOMPARE(text->textAtOffset(21, QAccessible::LineBoundary, &start, &end),
             QString::fromUtf8("Boris:  \u2400 hi\n"));
    QCOMPARE(text->textBeforeOffset(21, QAccessible::LineBoundary, &start, &end),
             QString::fromUtf8("Анна:  добрый день\n"));
    QCOMPARE(text->textAtOffset(3, QAccessible::CharBoundary, &start, &end), QString::fromUtf8("а"));

    const QRect rect = text->characterRect(20);
    QCOMPARE(rect, QRect(shown.view.mapToGlobal(shown.view.ByteRect(21).topLeft()), shown.view.ByteRect(21).size()));
    QCOMPARE(text->offsetAtPoint(rect.center() - QPoint(rect.width() / 4, 0)), 20);
}

KORVEL_OFFSCREEN_TEST_MAIN(HistoryViewTest)
#include "HistoryViewTest.moc"
