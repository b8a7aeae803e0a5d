// The history area with a long history: the text goes in a piece at a time, a grown file adds only
// its new tail at the end, and either way the area ends with exactly the file's text, shown from
// its first line with the caret at the start, as a text taken whole would be.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "MainWindowFixture.h"
#include "OffscreenTestMain.h"

namespace {

// Lines of chat, CR LF each, until the text has at least `bytes` bytes.
std::string Lines(std::size_t bytes, const std::string& name)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += name + ":  \xEF\xF0\xE8\xE2\xE5\xF2 #" + std::to_string(i) + "\r\n";
    return text;
}

} // namespace

class HistoryAreaTest : public QObject {
    Q_OBJECT
private slots:
    void LongHistoryFollowsTheFile();
};

void HistoryAreaTest::LongHistoryFollowsTheFile()
{
    WindowFixture window;
    QVERIFY(window.Show());
    QPlainTextEdit& area = *window.form->History;

    // The text goes in by pieces of a mebibyte: here the first piece would end between the CR
    // and the LF of one line break, which must stay one.
    std::string text = Lines((1 << 20) - 200, "Anna");
    text += std::string((1 << 20) - 1 - text.size(), 'b') + "\r\n" + Lines(1 << 20, "Boris");

    const auto tick = [&](const std::string& file) {
        window.WriteHistoryFile(file);
        window.form->Timer1Timer();
        QVERIFY(window.Settled());
        QCOMPARE(window.HistoryShown(), file);
        QCOMPARE(area.textCursor().position(), 0);
        QCOMPARE(area.verticalScrollBar()->value(), area.verticalScrollBar()->minimum());
        QCOMPARE(area.cursorForPosition(QPoint(0, 0)).blockNumber(), 0);
    };
    const std::string grown = text + "Boris:  one more\r\n";
    const std::string files[] = {
        text,                                  // the first read takes it whole
        grown,                                 // grown by a line
        grown + Lines(3 << 20, "Boris"),       // grown by more than a piece
        "X" + text.substr(1),                  // changed: taken whole again
    };
    for (const std::string& file : files) {
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        tick(file);
        if (QTest::currentTestFailed()) return;
    }
    QVERIFY(window.errorBoxes.empty());
}

KORVEL_OFFSCREEN_TEST_MAIN(HistoryAreaTest)
#include "HistoryAreaTest.moc"
