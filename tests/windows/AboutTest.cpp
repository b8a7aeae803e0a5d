// The About window: its help text, its layout at 96 pixels per inch and at other densities, and
// how it is shown modally and closed.
#include "Unit2.h"
#include "ui/FormScale.h"
#include "ui/HelpText.h"

#include "OffscreenTestMain.h"

#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include <functional>

namespace {

// The text as the author wrote it, typos, trailing spaces and all.
const char* const expectedHelp[44] = {
    "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - ",
    "Справка:",
    "При первом запуске программы введите в ",
    "соответстующие поля свой ник, путь к ",
    "файлу (например X:/TEMP/ или ",
    "\\\\192.0.2.10/C:/), частоту обновдения ",
    "можете поменять при необходимости. ",
    "Затем нажмите на кнопку очитки файла, ",
    "затем \"принять\". При следующем запуске ",
    "программы все установленные вами ",
    "настройки автоматически загрузяться.",
    "Если при работе программы возникнет ",
    "конфликт использования файла ",
    "одновременно многими компьютерами, ",
    "установите частоту обновления на ",
    "бОльшее значение (значение в ",
    "миллисекундах).",
    "Вы можете увеличить или уменьшить ",
    "шрифт дисплея программы, нажимая на ",
    "кнопки A и a соответственно. При ",
    "возникновении каких-то проблем ",
    "напишите мне по указанному выше адресу.",
    "",
    "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - ",
    "Журнал доработок:",
    "0.1     Я родился",
    "1.0     Написал первую версию. Умеет ",
    "записывать текст в файл. При записи на ",
    "другой комп локльной сети нужно посто ",
    "использовать маску \\\\COMP/C:/",
    "1.1     Можно пиать свой ник и менять ",
    "чатоту обновления текстового файла.",
    "1.2.1  Полность обновил дизайн. ",
    "Использовал плоские кнопки и Jpg-фон. ",
    "Получилось мило. Только с заголовком ",
    "окна не смотрится",
    "1.2.2  Заголовок окна вообще убрал. ",
    "Вроде нормально. Но жаль нельзя окно ",
    "двигать...",
    "1.3     Теперь программа записывает все ",
    "настройки в DAT-файл, и при повторной ",
    "загрузке загружает. Не надо каждый раз ",
    "настройки заново менять. Добавил эту ",
    "справку и журнал.",
};

QString ExpectedHelpText()
{
    QStringList lines;
    for (const char* line : expectedHelp) lines << QString::fromUtf8(line);
    return lines.join('\n');
}

// Shows the window modally, runs `during` from inside the modal showing, and makes sure the
// showing ends: `during` is expected to close the window. If it has not within five seconds, the
// window is closed here and the test fails; if even that does not end the showing, the test
// program stops rather than hang.
void RunModal(TForm2& form, const std::function<void()>& during)
{
    // Set only after `during` has returned. A QVERIFY or QCOMPARE that fails inside `during`
    // returns from that lambda alone, before its form.close(), so `ran` still becomes true and it
    // is the guard that then closes the window.
    bool ran = false;
    // A zero timer fires only once an event loop runs, so it is queued before ShowModal() and
    // `during` starts while the window is already being shown.
    QTimer::singleShot(0, &form, [&] {
        during();
        ran = true;
    });
    // Both timers are locals, so they die with this call and cannot close a window that a later
    // RunModal shows.
    QTimer guard, lastResort;
    guard.setSingleShot(true);
    lastResort.setSingleShot(true);
    // The first step at five seconds only asks the window to close. The last resort starts
    // counting here, so the program is stopped about seven seconds after the start, and only if
    // ShowModal() has still not returned.
    QObject::connect(&guard, &QTimer::timeout, &form, [&] {
        form.close();
        lastResort.start(2000);
    });
    QObject::connect(&lastResort, &QTimer::timeout, &form,
                     [] { qFatal("closing the About window did not end its modal showing"); });
    guard.start(5000);
    form.ShowModal();
    QVERIFY(ran);
    // A single-shot timer turns inactive when it fires, so a guard still active means the window
    // closed without its help.
    QVERIFY2(guard.isActive(), "the window was still open after five seconds");
    QVERIFY(!form.isVisible());
}

}  // namespace

class AboutTest : public QObject {
    Q_OBJECT
private slots:
    void HelpTextIsAsWritten()
    {
        const auto& lines = ui::HelpLines();
        for (int i = 0; i < 44; ++i) {
            const QByteArray ours(lines[i].data(), qsizetype(lines[i].size()));
            QVERIFY2(ours == QByteArray(expectedHelp[i]),
                     qPrintable(QString("line %1").arg(i + 1)));
        }
        TForm2 form(96);
        QCOMPARE(form.RichEdit1->toPlainText(), ExpectedHelpText());
    }

    void LayoutAt96Dpi()
    {
        TForm2 form(96);
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(form.windowTitle(), QString("Form2"));
        QCOMPARE(form.pos(), QPoint(652, 110));
        QCOMPARE(form.size(), QSize(274, 321));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.Image1->geometry(), QRect(0, 0, 273, 321));
        QCOMPARE(form.Image1->pixmap().size(), QSize(273, 321));
        QCOMPARE(form.SpeedButton1->geometry(), QRect(214, 2, 57, 25));
        QVERIFY(form.SpeedButton1->text().isEmpty());
        QVERIFY(form.SpeedButton1->autoRaise());
        QCOMPARE(form.RichEdit1->geometry(), QRect(16, 168, 241, 113));
        QCOMPARE(form.RichEdit1->font().pixelSize(), 11);
        QCOMPARE(form.RichEdit1->frameShape(), QFrame::NoFrame);
        QCOMPARE(form.RichEdit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form.RichEdit1->lineWrapMode(), QTextEdit::WidgetWidth);
        // The field has to accept typing: the Enter and reopening tests below change its text.
        QVERIFY(!form.RichEdit1->isReadOnly());
        QCOMPARE(form.RichEdit1->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(form.RichEdit1->palette().color(QPalette::Text), QColor(Qt::blue));
    }

    // Rounding as the original library did it, edges scaled so neighbours stay neighbours.
    void ScaleRoundsLikeMulDiv_data()
    {
        QTest::addColumn<int>("textHeight");
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<QRect>("scaled");
        QTest::newRow("same text height: nothing moves")
            << 13 << QRect(16, 168, 241, 113) << QRect(16, 168, 241, 113);
        QTest::newRow("taller text") << 16 << QRect(16, 168, 241, 113) << QRect(20, 207, 296, 139);
        QTest::newRow("taller, button") << 16 << QRect(214, 2, 57, 25) << QRect(263, 2, 71, 31);
        QTest::newRow("shorter text") << 12 << QRect(214, 2, 57, 25) << QRect(198, 2, 52, 23);
    }
    void ScaleRoundsLikeMulDiv()
    {
        QFETCH(int, textHeight);
        QFETCH(QRect, designed);
        QFETCH(QRect, scaled);
        QCOMPARE(ui::FormScale(11, textHeight, 13)(designed), scaled);
    }

    void LayoutAtOtherDensities_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("fontHeight");
        QTest::newRow("120 dpi") << 120 << 14;
        QTest::newRow("144 dpi") << 144 << 17;  // 16.5 rounds up
        QTest::newRow("192 dpi") << 192 << 22;
        QTest::newRow("72 dpi") << 72 << 8;
    }
    void LayoutAtOtherDensities()
    {
        QFETCH(int, dpi);
        QFETCH(int, fontHeight);
        const ui::FormScale scale = ui::ScaleForDensity(dpi, "MS Sans Serif", 11, 13);
        QCOMPARE(scale.FontHeight(), fontHeight);
        QVERIFY(scale.Scales());
        QCOMPARE(scale(13) > 13, dpi > 96);

        TForm2 form(dpi);
        QCOMPARE(form.pos(), QPoint(652, 110));
        QCOMPARE(form.size(), scale(QSize(274, 321)));
        QCOMPARE(form.font().pixelSize(), fontHeight);
        QCOMPARE(form.SpeedButton1->geometry(), scale(QRect(214, 2, 57, 25)));
        QCOMPARE(form.RichEdit1->geometry(), scale(QRect(16, 168, 241, 113)));
        QCOMPARE(form.RichEdit1->font().pixelSize(), scale(11));
        QCOMPARE(form.Image1->pixmap().size(), QSize(273, 321));  // natural size
    }

    void At96DpiNothingScales()
    {
        const ui::FormScale scale = ui::ScaleForDensity(96, "MS Sans Serif", 11, 13);
        QCOMPARE(scale.FontHeight(), 11);
        QVERIFY(!scale.Scales());
    }

    void ShowsModallyWithFocusInTheHelpText()
    {
        TForm2 form(96);
        RunModal(form, [&] {
            QVERIFY(form.isVisible());
            QCOMPARE(QApplication::activeModalWidget(), &form);
            // focusWidget() on the form names the child that holds its focus even if the window is
            // not the active one.
            QCOMPARE(form.focusWidget(), form.RichEdit1);
            form.close();
        });
    }

    void ClosesByTheButton()
    {
        TForm2 form(96);
        RunModal(form, [&] { QTest::mouseClick(form.SpeedButton1, Qt::LeftButton); });
    }

    // A widget has a windowHandle() only once its native window exists, so the close is requested
    // from inside the showing.
    void ClosesByTheSystemsCloseCommand()
    {
        TForm2 form(96);
        // The path a close request from the window manager takes.
        RunModal(form, [&] { QVERIFY(form.windowHandle()->close()); });
    }

    // Nothing in the window handles keys: Esc is ignored, Enter goes into the help text.
    void EscStaysEnterBreaksTheLine()
    {
        TForm2 form(96);
        RunModal(form, [&] {
            // Esc is sent both to the help field and to the form itself, so neither route may
            // close the window.
            QTest::keyClick(form.RichEdit1, Qt::Key_Escape);
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(form.isVisible());
            QTest::keyClick(form.RichEdit1, Qt::Key_Return);
            // The line break lands before the whole text because the caret stands at the start
            // when the window opens.
            QCOMPARE(form.RichEdit1->toPlainText(), '\n' + ExpectedHelpText());
            form.close();
        });
    }

    // The main window's refresh timer must keep ticking while the About window is open: the
    // fifth tick is what closes it here.
    void TimerTicksWhileShown()
    {
        TForm2 form(96);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, &form, [&] {
            if (++ticks == 5) form.close();
        });
        timer.start(10);
        RunModal(form, [] {});
        QCOMPARE(ticks, 5);
    }

    // The same window at the same place each time, and what the reader typed is still there.
    void ReopensTheSameWindow()
    {
        TForm2 form(96);
        RunModal(form, [&] {
            QTest::keyClicks(form.RichEdit1, "Gurvo");
            form.close();
        });
        // Closing only hides the form, so the second showing uses the same object. The typed word
        // is expected in front of the first help line, where the caret stood.
        RunModal(form, [&] {
            QCOMPARE(form.pos(), QPoint(652, 110));
            QVERIFY(form.RichEdit1->toPlainText().startsWith("Gurvo" + QString(expectedHelp[0])));
            form.close();
        });
    }
};

KORVEL_OFFSCREEN_TEST_MAIN(AboutTest)
#include "AboutTest.moc"
