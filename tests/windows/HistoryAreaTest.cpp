// The history area with a long history: a grown file is looked at only in its new tail, and either
// way the area ends with exactly the file's text, shown from its first line with the caret at the
// start, as a text taken whole would be, wherever the area was scrolled to before.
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

}  // namespace

class HistoryAreaTest : public QObject {
    Q_OBJECT
private slots:
    void LongHistoryFollowsTheFile();
};

void HistoryAreaTest::LongHistoryFollowsTheFile()
{
    WindowFixture window;
    QVERIFY(window.Show());
    ui::HistoryView& area = *window.form->History;

    // Two mebibytes of lines, one of them a long run without a blank right before the second.
    std::string text = Lines((1 << 20) - 200, "Anna");
    text += std::string((1 << 20) - 1 - text.size(), 'b') + "\r\n" + Lines(1 << 20, "Boris");

    const auto tick = [&](const std::string& file) {
        window.WriteHistoryFile(file);
        window.form->Timer1Timer();
        QVERIFY(window.Settled());
        QCOMPARE(window.HistoryShown(), file);
        QCOMPARE(area.Caret(), std::size_t{0});
        QVERIFY(!area.HasSelection());
        QCOMPARE(area.FirstShownByte(), std::size_t{0});
        QCOMPARE(ui::ToCp1251(area.VisibleLines().first()), file.substr(0, file.find("\r\n")));
    };
    const std::string grown = text + "Boris:  one more\r\n";
    const std::string files[] = {
        text,                             // the first read takes it whole
        grown,                            // grown by a line
        grown + Lines(3 << 20, "Boris"),  // grown by more than a piece
        "X" + text.substr(1),             // changed: taken whole again
    };
    for (const std::string& file : files) {
        QTest::keyClick(&area, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(area.FirstShownByte() > 0 || area.CharacterCount() == 0);
        tick(file);
        if (QTest::currentTestFailed()) return;
    }
    QVERIFY(window.errorBoxes.empty());
}

KORVEL_OFFSCREEN_TEST_MAIN(HistoryAreaTest)
#include "HistoryAreaTest.moc"
