// How the history text lies in the history view: wrapping into visual lines, stepping between
// them, and the index that turns characters into bytes. Fixed widths (10 px a character, 5 px a
// space, tab stops every 40 px) make the expected lines easy to see.
#include <QtTest>
#include <string>
#include <vector>

#include "OffscreenTestMain.h"
#include "ui/history/HistoryLayout.h"

namespace {

ui::CharWidths FixedWidths()
{
    ui::CharWidths widths;
    widths.of.fill(10 * 64);
    widths.of[' '] = 5 * 64;
    widths.tabStop = 40 * 64;
    return widths;
}

struct Laid {
    explicit Laid(std::string bytes, int width = 100) : text(std::move(bytes))
    {
        layout.SetWidths(FixedWidths());
        layout.SetLineWidth(std::int64_t{width} * 64);
        layout.Attach(&text);
    }
    // Every visual line from the first, as "|"-separated bytes.
    QString Forward()
    {
        QStringList lines;
        ui::VisualLine line = layout.At(0);
        do lines << QString::fromStdString(text.substr(line.begin, line.end - line.begin));
        while (layout.Next(line));
        return lines.join('|');
    }
    QString Backward()
    {
        QStringList lines;
        ui::VisualLine line = layout.At(text.size());
        do lines.prepend(QString::fromStdString(text.substr(line.begin, line.end - line.begin)));
        while (layout.Previous(line));
        return lines.join('|');
    }
    std::string text;
    ui::HistoryLayout layout;
};

}  // namespace

class HistoryLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void Wrapping_data();
    void Wrapping();
    void ByteToVisualLine();
    void GrownAndReplacedText();
    void WidthAndFontChanges();
    void Characters_data();
    void Characters();
    void ManyLinesOutgrowTheCache();
};

void HistoryLayoutTest::Wrapping_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("lines");
    QTest::newRow("empty") << QByteArray("") << 100 << "";
    QTest::newRow("fits") << QByteArray("abc") << 100 << "abc";
    QTest::newRow("exactly the width") << QByteArray("abcdefghij") << 100 << "abcdefghij";
    QTest::newRow("word wrap after the blank") << QByteArray("aaaa bbbb") << 60 << "aaaa |bbbb";
    QTest::newRow("a word alone breaks where it stops fitting")
        << QByteArray("abcdefghij") << 35 << "abc|def|ghi|j";
    QTest::newRow("a long word goes to its own line first")
        << QByteArray("ab abcdefgh") << 50 << "ab |abcde|fgh";
    QTest::newRow("blanks hang past the edge")
        << QByteArray("abcd      efg") << 45 << "abcd      |efg";
    QTest::newRow("leading blanks") << QByteArray("   abcdefg") << 50 << "   |abcde|fg";
    QTest::newRow("CR LF ends lines") << QByteArray("ab\r\ncd\r\n") << 100 << "ab|cd|";
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << 100 << "||";
    QTest::newRow("lone CR and LF are characters") << QByteArray("a\rb\nc") << 100 << "a\rb\nc";
    QTest::newRow("tab reaches its stop and may break") << QByteArray("a\tb") << 45 << "a\t|b";
    QTest::newRow("tab within the width") << QByteArray("a\tbc") << 100 << "a\tbc";
    QTest::newRow("narrower than a character") << QByteArray("abc") << 5 << "a|b|c";
    QTest::newRow("no width at all") << QByteArray("ab cd") << 0 << "a|b |c|d";
    QTest::newRow("NUL is a character")
        << QByteArray("a\0b c", 5) << 25 << QString::fromLatin1("a\0|b c", 6);
}

// Each text wraps into the same visual lines read forward from the start and backward from the
// end, so stepping either way agrees with the wrapping.
void HistoryLayoutTest::Wrapping()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    QFETCH(QString, lines);
    Laid laid(text.toStdString(), width);
    QCOMPARE(laid.Forward(), lines);
    QCOMPARE(laid.Backward(), lines);
}

// A byte where a line wraps begins the later visual line; the end of a line belongs to its last.
void HistoryLayoutTest::ByteToVisualLine()
{
    Laid laid("aaaa bbbb cc\r\nd", 60);  // "aaaa |bbbb |cc|d"
    const auto at = [&](std::size_t byte) {
        const ui::VisualLine line = laid.layout.At(byte);
        return QString::fromStdString(laid.text.substr(line.begin, line.end - line.begin));
    };
    QCOMPARE(at(0), QString("aaaa "));
    QCOMPARE(at(4), QString("aaaa "));
    QCOMPARE(at(5), QString("bbbb "));
    QCOMPARE(at(10), QString("cc"));
    QCOMPARE(at(12), QString("cc"));  // before the CR LF
    QCOMPARE(at(14), QString("d"));
    QCOMPARE(at(15), QString("d"));
}

// The chat changes the text in place and then says how: the layout follows a grown last line, new
// lines and a whole new text.
void HistoryLayoutTest::GrownAndReplacedText()
{
    Laid laid("ab\r\ncdef", 40);
    QCOMPARE(laid.Forward(), QString("ab|cdef"));
    const std::size_t kept = laid.text.size();
    laid.text += "gh\r\nij";
    laid.layout.Extended(kept);
    QCOMPARE(laid.Forward(), QString("ab|cdef|gh|ij"));
    QCOMPARE(laid.Backward(), QString("ab|cdef|gh|ij"));
    QCOMPARE(laid.layout.Lines().LineCount(), std::size_t{3});

    // A text that ended in a CR gets its LF: the line break forms across the two parts.
    laid.text = "ab\r";
    laid.layout.Replaced();
    QCOMPARE(laid.Forward(), QString("ab\r"));
    laid.text += "\ncd";
    laid.layout.Extended(3);
    QCOMPARE(laid.Forward(), QString("ab|cd"));
    QCOMPARE(laid.layout.Lines().LineCount(), std::size_t{2});

    laid.text = "x y z";
    laid.layout.Replaced();
    QCOMPARE(laid.Forward(), QString("x y z"));
}

void HistoryLayoutTest::WidthAndFontChanges()
{
    Laid laid("aaaa bbbb cccc", 100);
    QCOMPARE(laid.Forward(), QString("aaaa bbbb |cccc"));
    laid.layout.SetLineWidth(50 * 64);
    QCOMPARE(laid.Forward(), QString("aaaa |bbbb |cccc"));
    ui::CharWidths wide = FixedWidths();
    wide.of.fill(20 * 64);
    laid.layout.SetWidths(wide);
    QCOMPARE(laid.Forward(), QString("aa|aa |bb|bb |cc|cc"));
}

void HistoryLayoutTest::Characters_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("one line") << QByteArray("abc") << 1;
    QTest::newRow("ends with a break") << QByteArray("ab\r\ncd\r\n") << 3;
    QTest::newRow("only breaks") << QByteArray("\r\n\r\n\r\n") << 4;
    QTest::newRow("lone CR and LF") << QByteArray("a\r\n\rb\n\r\r\nc") << 3;
    QByteArray many;
    for (int i = 0; i < 1000; ++i) many += QByteArray(i % 7, 'x') + "\r\n";
    QTest::newRow("past several kept starts") << many << 1001;
}

// Character positions count each CR LF as one: every byte that is not the LF of a break has its
// character, and the character leads back to it.
void HistoryLayoutTest::Characters()
{
    QFETCH(QByteArray, text);
    QFETCH(int, lines);
    const std::string bytes = text.toStdString();
    ui::LineIndex index;
    index.Rebuild(bytes);
    QCOMPARE(index.LineCount(), std::size_t(lines));
    std::size_t character = 0;
    for (std::size_t byte = 0; byte <= bytes.size(); ++byte) {
        if (byte > 0 && byte < bytes.size() && bytes[byte - 1] == '\r' && bytes[byte] == '\n')
            continue;
        QCOMPARE(index.CharacterAt(bytes, byte), character);
        QCOMPARE(index.ByteAt(bytes, character), byte);
        ++character;
    }
    QCOMPARE(index.CharacterCount(), character - 1);
    QCOMPARE(index.ByteAt(bytes, character + 5), bytes.size());

    // Indexed a piece at a time, as a text that grows is, the index is the same.
    ui::LineIndex grown;
    grown.Rebuild(bytes.substr(0, bytes.size() / 3));
    grown.Extend(bytes.substr(0, bytes.size() / 2), bytes.size() / 3);
    grown.Extend(bytes, bytes.size() / 2);
    QCOMPARE(grown.LineCount(), index.LineCount());
    for (std::size_t c = 0; c < character; c += 7)
        QCOMPARE(grown.ByteAt(bytes, c), index.ByteAt(bytes, c));
}

// More lines than the wrapping cache keeps: stepping through all of them still agrees both ways.
void HistoryLayoutTest::ManyLinesOutgrowTheCache()
{
    std::string text;
    for (std::size_t i = 0; i < ui::WrapCache::kMaxLines + 100; ++i)
        text += "line " + std::to_string(i) + " with words\r\n";
    Laid laid(text, 1000);
    const QString forward = laid.Forward();
    QCOMPARE(forward.count('|'), int(ui::WrapCache::kMaxLines + 100));
    QCOMPARE(laid.Backward(), forward);
}

KORVEL_OFFSCREEN_TEST_MAIN(HistoryLayoutTest)
#include "HistoryLayoutTest.moc"
