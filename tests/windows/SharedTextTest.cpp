// Text that reaches the window from outside: a multi-line text with a NUL byte pasted into the
// one-line fields, and a history file that holds NUL bytes.
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "ui/history/HistoryView.h"
#include "OffscreenTestMain.h"
#include "ui/OneLineField.h"

namespace {

const QString kPasted =
    QStringLiteral("one\ntwo\r\nthree") + QChar(u'\0') + QStringLiteral("four\r");
const QString kOneLine = QStringLiteral("one two threefour ");

// Pastes `text` with the keyboard, as a user does, in place of the field's text or at its end.
void Paste(QLineEdit* field, const QString& text, bool replace)
{
    QGuiApplication::clipboard()->setText(text);
    field->setFocus();
    if (replace)
        field->selectAll();
    else
        field->end(false);
    QTest::keySequence(field, QKeySequence::Paste);
}

}  // namespace

class SharedTextTest : public QObject {
    Q_OBJECT
private slots:
    void EveryWayInGivesOneLine_data();
    void EveryWayInGivesOneLine();
    void PastedTextSendsOneLineAndSavesThreeLines();
    void NulBytesShowAsMarksAndHideNothing();
};

void SharedTextTest::EveryWayInGivesOneLine_data()
{
    QTest::addColumn<QString>("way");
    for (const char* way : {"paste", "setText", "insert", "typed"}) QTest::newRow(way) << way;
}

// A drop inserts the dropped text where the pointer is, as insert() does.
void SharedTextTest::EveryWayInGivesOneLine()
{
    QFETCH(QString, way);
    QLineEdit field;
    ui::KeepOneLine(field);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setText(QStringLiteral("<>"));
    field.setCursorPosition(1);
    if (way == "paste") {
        QGuiApplication::clipboard()->setText(kPasted);
        field.paste();
    } else if (way == "setText") {
        field.setText(QStringLiteral("<") + kPasted + QStringLiteral(">"));
        field.setCursorPosition(1 + kOneLine.size());
    } else if (way == "insert") {
        field.insert(kPasted);
    } else {
        for (QChar c : kPasted)
            QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    if (way == "typed") {
        // Enter and Return keys never insert a break; a character a key event carries may.
        QVERIFY(!field.text().contains(QLatin1Char('\n')) &&
                !field.text().contains(QLatin1Char('\r')));
        QVERIFY(!field.text().contains(QChar(u'\0')));
        return;
    }
    QCOMPARE(field.text(), QStringLiteral("<") + kOneLine + QStringLiteral(">"));
    QCOMPARE(field.cursorPosition(), 1 + kOneLine.size());
}

// Each of the four fields gets a pasted text with line breaks and a NUL: the send writes one
// line, and starting the session saves a settings file of three lines.
void SharedTextTest::PastedTextSendsOneLineAndSavesThreeLines()
{
    WindowFixture window;
    QVERIFY(window.Show());
    TForm1& form = *window.form;
    Paste(form.Path, QStringLiteral("\r\n"),
          false);  // the history file becomes "share/ QLX_file.txt"
    Paste(form.Name, QStringLiteral("An\nna") + QChar(u'\0'), true);
    Paste(form.Edit1, QStringLiteral("\r\n250"), true);  // leading blanks are allowed in the period
    Paste(form.Edit, kPasted, true);
    for (QLineEdit* field : {form.Path, form.Name, form.Edit1, form.Edit}) {
        QVERIFY2(!field->text().contains(QLatin1Char('\n')), qPrintable(field->objectName()));
        QVERIFY2(!field->text().contains(QChar(u'\0')), qPrintable(field->objectName()));
    }

    form.Edit->setFocus();
    QTest::keyClick(form.Edit, Qt::Key_Return);
    QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
    for (const ShownBox& box : window.errorBoxes) qWarning() << box.text;
    QVERIFY(window.errorBoxes.empty());

    const std::string start =
        "{ \xD1\xE5\xE0\xED\xF1 \xED\xE0\xF7\xE0\xF2 An na-12:00:00-01.02.2003 }";
    QTRY_COMPARE_WITH_TIMEOUT(window.dir.Read("share/ QLX_file.txt"),
                              "An na:  one two threefour \r\n" + start + "\r\n", 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window.SettingsFile(), window.Share() + " \r\nAn na\r\n 250\r\n",
                              20000);
}

void SharedTextTest::NulBytesShowAsMarksAndHideNothing()
{
    WindowFixture window;
    QVERIFY(window.Show());
    window.WriteHistoryFile(std::string("before\0after\r\n\0\0", 16));
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.errorBoxes.empty());
    const QString mark(QChar(u'\u2400'));
    const QString start =
        ui::FromCp1251("{ \xD1\xE5\xE0\xED\xF1 \xED\xE0\xF7\xE0\xF2 Anna-12:00:00-01.02.2003 }");
    QTRY_COMPARE_WITH_TIMEOUT(
        window.form->History->Characters(0, window.form->History->CharacterCount()),
        "before" + mark + "after\n" + mark + mark + "\n" + start, 20000);
    // The file keeps every byte; the marker went after them.
    QCOMPARE(window.HistoryFile(),
             std::string("before\0after\r\n\0\0\r\n", 18) + ui::ToCp1251(start));
}

KORVEL_OFFSCREEN_TEST_MAIN(SharedTextTest)
#include "SharedTextTest.moc"
