// The history view with the window's real font: wrapping, where a change leaves the caret and
// the first line, the caret and selection by keys and mouse, copying, the wheel, and what a screen
// reader reads through the accessibility interface.
#include <QAccessible>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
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
        return QFontMetricsF(view.font()).horizontalAdvance(shown);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view, Qt::Key(key), modifiers);
    }
    bool CaretShown() { return !view.ByteRect(view.Caret()).isEmpty(); }
    // The view's middle, at the character of byte `byte`.
    QPoint At(std::size_t byte) { return view.ByteRect(byte).center(); }
    std::string text;
    ui::HistoryView view;
};

}  // namespace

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
    void AMebibyteOfBlanksHangs();
    void ScreenReaderReadsIt();
    void ColoursFromThePalette();
    void WrapsByTheUnicodeRules_data();
    void WrapsByTheUnicodeRules();
    void WordsStopAtPunctuation_data();
    void WordsStopAtPunctuation();
    void CtrlArrowsGoByWords();
    void TripleClickSelectsTheLine();
    void RowsAsQtTextFields();
    void LinesAreKerned();
    void ControlBytesAndNulShow();
    void AutoScrollSpeedsUpWithDistance_data();
    void AutoScrollSpeedsUpWithDistance();
    void DragBelowScrolls();
};

// Each visual line is as long as fits: its words (trailing blanks aside) fit the width, and the
// next line's first word would not have; a word wider than the view breaks where it stops fitting.
void HistoryViewTest::WrapsAtWordsWithTheRealFont()
{
    ShownHistory shown;
    const std::string word(120, 'W');
    shown.Take(Cp("Анна:  короткие слова, и ещё немного слов, чтобы строка вышла длинной ") + word +
               " tail words here\r\nnext");
    const qreal width = shown.view.width() - 8;
    const QStringList lines = shown.view.VisibleLines();
    QVERIFY(lines.size() > 6);
    QCOMPARE(ui::ToCp1251(lines.join(QString())),
             shown.text.substr(0, shown.text.size() - 6) + "next");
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
    for (int key :
         {int(Qt::Key_X), int(Qt::Key_Backspace), int(Qt::Key_Delete), int(Qt::Key_Return)}) {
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

// Blanks hang past the edge however many there are: the word after them begins the next row, and
// the caret goes along the row of blanks by the keys.
void HistoryViewTest::AMebibyteOfBlanksHangs()
{
    ShownHistory shown;
    shown.Take("Boris:" + std::string(1 << 20, ' ') + "end");
    ui::HistoryView& view = shown.view;
    QCOMPARE(view.VisibleLines().value(1), QString("end"));
    shown.Key(Qt::Key_End, Qt::ControlModifier);
    QVERIFY(shown.CaretShown());
    shown.Key(Qt::Key_Up);
    QVERIFY(view.Caret() < 6);
    shown.Key(Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(view.Caret(), std::size_t{6 + (1 << 20) - 1});
    QVERIFY(view.ByteRect(view.Caret()).x() > 1000 * view.width());
    shown.Key(Qt::Key_Home);
    QCOMPARE(view.Caret(), std::size_t{0});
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

    QCOMPARE(text->textAtOffset(9, QAccessible::WordBoundary, &start, &end),
             QString::fromUtf8("добрый"));
    QCOMPARE(QPair(start, end), QPair(7, 13));
    QCOMPARE(text->textAtOffset(21, QAccessible::LineBoundary, &start, &end),
             QString::fromUtf8("Boris:  \u2400 hi\n"));
    QCOMPARE(text->textBeforeOffset(21, QAccessible::LineBoundary, &start, &end),
             QString::fromUtf8("Анна:  добрый день\n"));
    QCOMPARE(text->textAtOffset(3, QAccessible::CharBoundary, &start, &end),
             QString::fromUtf8("а"));

    const QRect rect = text->characterRect(20);
    QCOMPARE(rect, QRect(shown.view.mapToGlobal(shown.view.ByteRect(21).topLeft()),
                         shown.view.ByteRect(21).size()));
    QCOMPARE(text->offsetAtPoint(rect.center() - QPoint(rect.width() / 4, 0)), 20);
}

// Base and text colours come from the palette, as in every text field, so a dark theme shows light
// text on a dark ground; the selection takes the highlight colours.
void HistoryViewTest::ColoursFromThePalette()
{
    ShownHistory shown;
    QPalette dark = shown.view.palette();
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x10, 0x60, 0xc0));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    shown.view.setPalette(dark);
    shown.Take(ChatLines(40));
    shown.view.Select(0, 5);
    const QImage image = shown.view.grab().toImage();
    int light = 0, dim = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            (qGray(image.pixel(x, y)) > 0x80 ? light : dim) += 1;
    QVERIFY2(dim > 4 * light, qPrintable(QString("%1 light, %2 dim").arg(light).arg(dim)));
    QVERIFY(light > 500);  // the text
    QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), dark.color(QPalette::Base));
    const QRect selected = shown.view.ByteRect(0).united(shown.view.ByteRect(4));
    int highlighted = 0;
    for (int x = selected.left(); x <= selected.right(); ++x)
        highlighted += image.pixelColor(x, selected.bottom()) == dark.color(QPalette::Highlight);
    QVERIFY(highlighted > selected.width() / 2);
}

// Long words with hyphens, paths and addresses wrap after a hyphen or a slash, not inside the
// pieces between them.
void HistoryViewTest::WrapsByTheUnicodeRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("breaksAfter");
    QTest::newRow("hyphens")
        << "Анна:  Санкт-Петербург-Москва-Новосибирск-Владивосток-Калининград-Мурманск-Архангельск-"
           "Екатеринбург-Челябинск-Красноярск"
        << "- ";
    QTest::newRow("address")
        << "https://example.org/korvel/releases/download/version-1.3/korvel-linux-x86_64.tar.gz/"
           "mirrors/europe/north/archive/2026/december/signatures/korvel.asc"
        << "/-";
    QTest::newRow("path")
        << "C:/Program/Files/Korvel/shared/history/archive/2026/december/QLX_file.txt/backups/"
           "yesterday/morning/copies/of/the/file/kept/by/the/share"
        << "/";
}

void HistoryViewTest::WrapsByTheUnicodeRules()
{
    QFETCH(QString, text);
    QFETCH(QString, breaksAfter);
    ShownHistory shown;
    shown.Take(ui::ToCp1251(text));
    const QStringList lines = shown.view.VisibleLines();
    QVERIFY2(lines.size() > 2, qPrintable(lines.join('|')));
    QCOMPARE(lines.join(QString()), text);
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(breaksAfter.contains(lines[i].back()), qPrintable(lines.join('|')));
}

// A double click selects a word up to the punctuation around it, and a screen reader's word
// there is the same.
void HistoryViewTest::WordsStopAtPunctuation_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("word");
    const QString said = QString::fromUtf8("Анна:  привет, Глеб!");
    const QString marker = QString::fromUtf8("{ Глеб-12:34:56-01.02.2026 }");
    QTest::newRow("name") << said << 1 << QString::fromUtf8("Анна");
    QTest::newRow("colon") << said << 4 << QString(":");
    QTest::newRow("word before a comma") << said << 8 << QString::fromUtf8("привет");
    QTest::newRow("name before !") << said << 16 << QString::fromUtf8("Глеб");
    QTest::newRow("marker name") << marker << 3 << QString::fromUtf8("Глеб");
    QTest::newRow("seconds") << marker << 14 << QString("56");
    QTest::newRow("hours") << marker << 7 << QString("12");
}

void HistoryViewTest::WordsStopAtPunctuation()
{
    QFETCH(QString, line);
    QFETCH(int, clicked);
    QFETCH(QString, word);
    ShownHistory shown;
    shown.Take("Boris:  hi\r\n" + ui::ToCp1251(line) + "\r\n");
    const std::size_t byte = 12 + std::size_t(clicked);
    QTest::mouseDClick(&shown.view, Qt::LeftButton, {}, shown.At(byte));
    QCOMPARE(shown.view.SelectedText(), word);

    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(&shown.view)->textInterface();
    int start = 0, end = 0;
    QCOMPARE(text->textAtOffset(int(byte) - 1, QAccessible::WordBoundary, &start, &end), word);
}

// ctrl+Right goes to the start of each next word or punctuation, over blanks and line breaks;
// ctrl+Left comes back by the same stops.
void HistoryViewTest::CtrlArrowsGoByWords()
{
    ShownHistory shown;
    shown.Take(Cp("Анна:  добрый день\r\n  Глеб-12:34"));
    for (std::size_t stop : {4, 7, 14, 18, 22, 26, 27, 29, 30, 32}) {
        shown.Key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(shown.view.Caret(), stop);
    }
    for (std::size_t stop : {30, 29, 27, 26, 22, 20, 14, 7, 4, 0}) {
        shown.Key(Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(shown.view.Caret(), stop);
    }
    shown.Key(Qt::Key_End);
    shown.Key(Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(shown.view.Caret(), std::size_t{14});
    shown.Key(Qt::Key_Home, Qt::ControlModifier);
    shown.Key(Qt::Key_Right, Qt::ControlModifier);
    shown.Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(shown.view.SelectedText(), QString(":  "));
}

// A triple click selects the whole line, every visual line of it, with its line break.
void HistoryViewTest::TripleClickSelectsTheLine()
{
    ShownHistory shown;
    const QString said = QString::fromUtf8("Анна:  ") + QString("слово ").repeated(30);
    shown.Take("Boris:  hi\r\n" + ui::ToCp1251(said) + "\r\nBoris:  bye");
    const QPoint at = shown.At(12 + 50);
    QVERIFY(shown.view.Layout().At(12 + 50).number > 0);  // on a wrapped visual line
    QTest::mouseDClick(&shown.view, Qt::LeftButton, {}, at);
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, at);
    QCOMPARE(shown.view.SelectedText(), said + "\n");
    // On the last line there is no line break to take.
    const QPoint last = shown.At(shown.text.size() - 2);
    QTest::mouseDClick(&shown.view, Qt::LeftButton, {}, last);
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, last);
    QCOMPARE(shown.view.SelectedText(), QString("Boris:  bye"));
    // A click elsewhere after a double click is a click.
    QTest::mouseDClick(&shown.view, Qt::LeftButton, {}, last);
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, at);
    QVERIFY(!shown.view.HasSelection());
}

// Every row is as high as a line of Qt's own plain text field in the same font, whole pixels,
// at each font size of the font buttons (7 to 12 points at 96 pixels per inch); as many rows show.
void HistoryViewTest::RowsAsQtTextFields()
{
    for (int pixels : {9, 11, 12, 13, 15, 16}) {
        ShownHistory shown;
        shown.view.setFont(ui::WindowsFont(QStringLiteral("Tahoma"), pixels));
        shown.Take(ChatLines(100));
        QPlainTextEdit field;
        field.setFont(shown.view.font());
        field.setFrameShape(QFrame::NoFrame);
        field.resize(shown.view.size());
        field.setPlainText(QString::fromUtf8("a\nb\nc"));
        const QTextBlock second = field.document()->findBlockByNumber(1);
        const qreal fieldRow =
            field.document()->documentLayout()->blockBoundingRect(second).height();
        QCOMPARE(qreal(shown.view.RowHeight()), fieldRow);
        ui::VisualLine next = shown.view.Layout().At(0);
        QVERIFY(shown.view.Layout().Next(next));
        const QRect first = shown.view.ByteRect(0), below = shown.view.ByteRect(next.begin);
        QCOMPARE(below.top() - first.top(), shown.view.RowHeight());
        QCOMPARE(shown.view.Rows(), (shown.view.height() - 5) / int(fieldRow));

        // The text stands on the same baseline in the row: the first inked pixel row is the same.
        field.setPlainText(QString::fromUtf8("Boris:  привет"));
        shown.Take(Cp("Boris:  привет"));
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        const auto firstInked = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < 100; ++x)
                    if (qGray(image.pixel(x, y)) < 0x80) return y;
            return -1;
        };
        QCOMPARE(firstInked(shown.view.grab().toImage()),
                 firstInked(field.viewport()->grab().toImage()));
    }
    ShownHistory shown;  // the size the window starts with
    QCOMPARE(shown.view.RowHeight(), 13);
    QCOMPARE(shown.view.Rows(), 26);
}

// The characters stand where Qt's own text layout puts them, kerning included.
void HistoryViewTest::LinesAreKerned()
{
    ShownHistory shown;
    const QString text = QString::fromUtf8("AVATAR Тоня WAVE");
    shown.Take(ui::ToCp1251(text));
    QTextLayout layout(text, shown.view.font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    for (int i = 0; i <= text.size(); ++i)
        QVERIFY2(std::abs(shown.view.ByteRect(std::size_t(i)).x() - 4 - line.cursorToX(i)) <= 1,
                 qPrintable(QString::number(i)));
    // The font kerns "AV": drawn closer than the two letters' own widths.
    const QFontMetricsF metrics(shown.view.font());
    QVERIFY(metrics.horizontalAdvance("AV") <
            metrics.horizontalAdvance("A") + metrics.horizontalAdvance("V") - 0.5);
    QVERIFY(shown.view.ByteRect(1).x() - shown.view.ByteRect(0).x() <
            metrics.horizontalAdvance("A") - 0.5);
}

// Control bytes and NUL take room and show a mark each (NUL's struck through); copying and screen
// readers get the characters themselves.
void HistoryViewTest::ControlBytesAndNulShow()
{
    ShownHistory shown;
    shown.Take(std::string("a\x01") + "b" + std::string(1, '\0') + "c\x1f" + "d");
    const QImage image = shown.view.grab().toImage();
    const auto inked = [&](const QRect& box) {
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                count += qGray(image.pixel(x, y)) < 0x80;
        return count;
    };
    for (std::size_t byte : {1, 3, 5}) {
        const QRect box = shown.view.ByteRect(byte);
        QVERIFY(box.width() >= 4);
        QVERIFY2(inked(box) >= 6, qPrintable(QString::number(byte)));
    }
    QVERIFY(inked(shown.view.ByteRect(3)) > inked(shown.view.ByteRect(1)));  // the stroke
    shown.Key(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(shown.view.SelectedText(), QString::fromUtf8("a\u0001b\u2400c\u001fd"));
}

// A row every 100 ms near the edge, faster farther out, at once from 70 pixels, as Qt's text
// fields scroll.
void HistoryViewTest::AutoScrollSpeedsUpWithDistance_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("interval");
    QTest::newRow("at the edge") << 1 << 100;
    QTest::newRow("7 px") << 7 << 100;
    QTest::newRow("10 px") << 10 << 49;
    QTest::newRow("20 px above") << -20 << 12;
    QTest::newRow("35 px") << 35 << 4;
    QTest::newRow("70 px") << 70 << 1;
    QTest::newRow("150 px") << 150 << 0;
}

void HistoryViewTest::AutoScrollSpeedsUpWithDistance()
{
    QFETCH(int, distance);
    QFETCH(int, interval);
    QCOMPARE(ui::HistoryView::AutoScrollInterval(distance), interval);
}

// Dragging below the view scrolls on while the button is held, the selection following.
void HistoryViewTest::DragBelowScrolls()
{
    ShownHistory shown;
    shown.Take(ChatLines(300));
    const QPoint below(20, shown.view.height() + 150);
    QTest::mousePress(&shown.view, Qt::LeftButton, {}, QPoint(20, 10));
    QCursor::setPos(shown.view.mapToGlobal(below));
    QMouseEvent move(QEvent::MouseMove, QPointF(below), QPointF(shown.view.mapToGlobal(below)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shown.view, &move);
    QTRY_VERIFY(shown.view.FirstShownByte() > shown.text.size() / 2);
    QVERIFY(shown.view.HasSelection());
    QVERIFY(shown.CaretShown());
    QTest::mouseRelease(&shown.view, Qt::LeftButton, {}, below);
    const std::size_t top = shown.view.FirstShownByte();
    QTest::qWait(0);
    QCOMPARE(shown.view.FirstShownByte(), top);
}

KORVEL_OFFSCREEN_TEST_MAIN(HistoryViewTest)
#include "HistoryViewTest.moc"
