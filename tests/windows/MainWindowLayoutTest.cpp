// The main window as it first appears: every control's place, size, text and look, the stacking
// and focus orders, the state after start-up, and the boxes start-up shows.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "OffscreenTestMain.h"
#include "settings/Settings.h"
#include "ui/ProgramTitle.h"

// Builds a TForm1 through WindowFixture in each test and compares what comes out with literal
// values. Construction itself reads the settings and raises any start-up box, so several tests
// never show the window; those about focus and opening do. The fixture's first argument picks the
// start: its default settings, no settings file, or a given text. Boxes are normally recorded by
// the fixture's desktop, but the last two tests let real ones open and use OpenedBox, which has to
// be armed before the step that opens the box.
class MainWindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void Window();
    void Controls_data();
    void Controls();
    void Looks();
    void StackingOrder();
    void FocusOrder();
    void StateAfterStart();
    void FirstRunMessage();
    void StartUpFailure();
    void RealErrorBox();
    void RealFirstRunMessage();
};

void MainWindowLayoutTest::Window()
{
    WindowFixture window;
    TForm1& form = *window.form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QVERIFY(form.isWindow());
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(form.geometry(), QRect(685, 56, 265, 625));
    // Equal minimum and maximum sizes keep the window from being resized, and both match the size
    // in the geometry above.
    QCOMPARE(form.minimumSize(), QSize(265, 625));
    QCOMPARE(form.maximumSize(), QSize(265, 625));
    // The caption the taskbar shows: the program's title, alone ("Korvel" for the program itself).
    QCOMPARE(form.windowTitle(), ui::ProgramTitle());
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(form.autoFillBackground());
    // families() gives the family asked for, not the one the system substitutes, so this holds
    // where Tahoma is not installed. value(0) gives an empty string for an empty list, so a
    // missing family fails the comparison instead of reading out of range.
    QCOMPARE(form.font().families().value(0), QStringLiteral("Tahoma"));
    // pixelSize() is -1 for a font sized in points, so this also checks that the size was set in
    // pixels.
    QCOMPARE(form.font().pixelSize(), 12);
    QCOMPARE(form.PopupMenu1->actions().size(), 1);
    QCOMPARE(form.PopupMenu1->actions().value(0), form.HelpAbout1);
    QCOMPARE(form.HelpAbout1->text(), QStringLiteral("-Help-About-"));
    QCOMPARE(form.HelpAbout1->objectName(), QStringLiteral("HelpAbout1"));
}

// One row for each control, in the stacking order that StackingOrder checks. "name" is the object
// name used to find the control, "kind" the exact class name, and "geometry" is relative to the
// form.
void MainWindowLayoutTest::Controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    // picture and label both name QLabel: the two words only mark in the rows which labels hold a
    // picture. Looks checks the pictures themselves.
    const QString picture = "QLabel", button = "QToolButton", label = "QLabel", line = "QLineEdit";
    const QString tahoma = "Tahoma", lucida = "Lucida Sans Unicode";
    QTest::newRow("Image1") << "Image1" << picture << QRect(0, 0, 265, 25) << "" << tahoma << 12;
    QTest::newRow("SpeedButton1") << "SpeedButton1" << button << QRect(221, 3, 23, 20) << ""
                                  << tahoma << 12;
    // Image1 covers rows 0 to 24 and Image2 starts at row 24, so they share one row of pixels.
    // Image2 ends at 24 + 601 = 625, the height of the window.
    QTest::newRow("Image2") << "Image2" << picture << QRect(0, 24, 265, 601) << "" << tahoma << 12;
    QTest::newRow("SpeedButton2") << "SpeedButton2" << button << QRect(160, 432, 97, 25)
                                  << "послать" << lucida << 12;
    QTest::newRow("Label1") << "Label1" << label << QRect(16, 464, 158, 18)
                            << "Настройки программы:" << tahoma << 15;
    QTest::newRow("Label2") << "Label2" << label << QRect(16, 480, 138, 14)
                            << "Каталог главного файла" << tahoma << 12;
    QTest::newRow("Label3") << "Label3" << label << QRect(16, 528, 105, 14) << "Имя пользователя"
                            << tahoma << 12;
    QTest::newRow("SpeedButton3") << "SpeedButton3" << button << QRect(160, 568, 97, 25)
                                  << "принять" << lucida << 12;
    QTest::newRow("SpeedButton4") << "SpeedButton4" << button << QRect(8, 384, 105, 17)
                                  << "очистить файл" << tahoma << 12;
    QTest::newRow("Label4") << "Label4" << label << QRect(16, 568, 116, 14) << "Период обновления"
                            << tahoma << 12;
    // Together with SpeedButton6 this fills the bottom edge: columns 0 to 136 and 136 to 264,
    // sharing column 136, and rows 608 to 624.
    QTest::newRow("SpeedButton5") << "SpeedButton5" << button << QRect(0, 608, 137, 17)
                                  << "минимизировать" << tahoma << 12;
    QTest::newRow("SpeedButton6") << "SpeedButton6" << button << QRect(136, 608, 129, 17)
                                  << "прозрачность" << tahoma << 12;
    // The three small buttons are 17 wide but stand 16 apart, so neighbours share a column: 208 to
    // 224, 224 to 240 and 240 to 256.
    QTest::newRow("SpeedButton7") << "SpeedButton7" << button << QRect(240, 384, 17, 17) << "A"
                                  << tahoma << 12;
    QTest::newRow("SpeedButton8") << "SpeedButton8" << button << QRect(224, 384, 17, 17) << "a"
                                  << tahoma << 12;
    QTest::newRow("SpeedButton9") << "SpeedButton9" << button << QRect(208, 384, 17, 17) << "?"
                                  << tahoma << 12;
    // Covers rows 40 to 384, so its last row lies over the top row of the buttons placed at 384.
    // Which one is seen there depends on the stacking order.
    QTest::newRow("History") << "History"
                             << "ui::HistoryView" << QRect(8, 40, 249, 345) << "" << tahoma << 11;
    QTest::newRow("Edit") << "Edit" << line << QRect(8, 408, 249, 21) << "" << tahoma << 11;
    QTest::newRow("Path") << "Path" << line << QRect(16, 496, 233, 22) << "C:/" << lucida << 12;
    QTest::newRow("Name") << "Name" << line << QRect(16, 544, 233, 22) << "Gurvo" << lucida << 12;
    QTest::newRow("Edit1") << "Edit1" << line << QRect(16, 584, 97, 22) << "250" << tahoma << 12;
}

// On the first start, so the fields hold the window definition's texts.
void MainWindowLayoutTest::Controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    // Each row gets its own window. The first-run message is recorded rather than opened, so the
    // constructor does not wait for a user.
    WindowFixture window(std::nullopt);
    // findChild searches at every depth, so the parent check below is what proves the control lies
    // directly on the form and its geometry is in form coordinates.
    auto* control = window.form->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), window.form.get());
    // Compares the exact class, which the casts below would not do: they also accept a subclass.
    QCOMPARE(control->metaObject()->className(), kind);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->font().families().value(0), family);
    QCOMPARE(control->font().pixelSize(), pixels);
    // At most one of the casts below fits a control, and it supplies the text. For the picture
    // labels text() is empty, as their rows expect.
    QString shown;
    if (auto* asLabel = qobject_cast<QLabel*>(control)) shown = asLabel->text();
    if (auto* asButton = qobject_cast<QToolButton*>(control)) {
        shown = asButton->text();
        // A raised edge appears only under the mouse, and with no background fill the picture
        // beneath shows through. Qt::NoFocus leaves the focus where it was on a click and keeps
        // the buttons out of the Tab order that FocusOrder walks.
        QVERIFY(asButton->autoRaise());
        QCOMPARE(asButton->focusPolicy(), Qt::NoFocus);
        QVERIFY(!asButton->autoFillBackground());
    }
    if (auto* asLine = qobject_cast<QLineEdit*>(control)) {
        shown = asLine->text();
        QVERIFY(!asLine->hasFrame());
        QVERIFY(!asLine->isReadOnly());
    }
    if (auto* asHistory = qobject_cast<ui::HistoryView*>(control))
        shown = asHistory->Characters(0, asHistory->CharacterCount());
    QCOMPARE(shown, text);
}

void MainWindowLayoutTest::Looks()
{
    WindowFixture window;
    TForm1& form = *window.form;
    for (QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4}) {
        QVERIFY(label->autoFillBackground());
        QCOMPARE(label->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    // The same sizes as the Image1 and Image2 rows of Controls_data, so each picture fills its
    // label.
    QCOMPARE(form.Image1->pixmap().size(), QSize(265, 25));
    QCOMPARE(form.Image2->pixmap().size(), QSize(265, 601));

    // The history area: no frame and no scroll bars, white to its edges; a long line wraps at its
    // width; keys move and select, typing changes nothing.
    const std::string line = "Boris:  " + std::string(60, 'w') + " and some words after it";
    // The tick is called directly because the timer is not running after start-up. It reads the
    // file on the file worker, so without waiting for Settled the area could still be empty when
    // it is drawn.
    window.WriteHistoryFile(line + "\r\n");
    form.Timer1Timer();
    QVERIFY(window.Settled());
    ui::HistoryView& history = *form.History;
    QVERIFY(history.findChildren<QScrollBar*>().isEmpty());
    // grab() paints the widget without the window being shown. A frame would colour the two
    // opposite corners.
    const QImage drawn = history.grab().toImage();
    for (const QPoint corner : {QPoint(0, 0), QPoint(drawn.width() - 1, drawn.height() - 1)})
        QCOMPARE(drawn.pixelColor(corner), QColor(Qt::white));
    QVERIFY(history.VisibleLines().size() >= 3);
    // The rows are joined with nothing between them and must give back the line exactly, so
    // wrapping may neither drop a space at a break nor add a character, even around the 60 letters
    // that have no space among them.
    QCOMPARE(ui::ToCp1251(history.VisibleLines().join(QString())), line);
    // The selection matters for the keys that follow: in an editable field, X, Delete or Backspace
    // would replace or remove it.
    QTest::keyClick(&history, Qt::Key_End, Qt::ShiftModifier);
    QVERIFY(history.HasSelection());
    for (int key : {int(Qt::Key_X), int(Qt::Key_Delete), int(Qt::Key_Backspace)})
        QTest::keyClick(&history, Qt::Key(key));
    QCOMPARE(window.HistoryShown(), line + "\r\n");
}

// Later controls lie over earlier ones; the text fields come last, above everything else.
void MainWindowLayoutTest::StackingOrder()
{
    // Qt keeps child widgets in children() from back to front, so the list is the stacking order.
    // The cast skips children that are not widgets, such as timers, and isWindow() skips pop-ups.
    // The point (232, 12) tested at the end lies inside both Image1 and SpeedButton1 (columns 221
    // to 243, rows 3 to 22), so the upper one must be found.
    WindowFixture window;
    QStringList order;
    for (QObject* child : window.form->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            order << widget->objectName();
    QCOMPARE(order, QStringList({"Image1",       "SpeedButton1", "Image2",       "SpeedButton2",
                                 "Label1",       "Label2",       "Label3",       "SpeedButton3",
                                 "SpeedButton4", "Label4",       "SpeedButton5", "SpeedButton6",
                                 "SpeedButton7", "SpeedButton8", "SpeedButton9", "History",
                                 "Edit",         "Path",         "Name",         "Edit1"}));
    // The close button lies over the title strip's cross and takes its clicks.
    QCOMPARE(window.form->childAt(232, 12), window.form->SpeedButton1);
}

void MainWindowLayoutTest::FocusOrder()
{
    WindowFixture window;
    // A widget gets the focus only in a shown, active window. Activation may arrive later, hence
    // the retrying comparison below.
    QVERIFY(window.Show());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.form->History));
    QStringList order;
    // Four presses visit the four text fields and the fifth must come back to History, which shows
    // that the order is a closed ring without the buttons.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"Edit", "Path", "Name", "Edit1", "History"}));
}

void MainWindowLayoutTest::StateAfterStart()
{
    WindowFixture window;
    QVERIFY(window.Show());
    QVERIFY(!window.form->Translucent());
    QCOMPARE(window.form->windowOpacity(), 1.0);
    QVERIFY(!window.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Complete settings and a shown window are not enough to start the timer.
    QVERIFY(!window.form->Timer1->isActive());
    QCOMPARE(window.form->Path->text(), QString::fromStdString(window.Share()));
    QCOMPARE(window.form->Name->text(), QStringLiteral("Anna"));
    QVERIFY(window.firstRunMessages.empty());
    QVERIFY(window.errorBoxes.empty());
    // Start-up does not touch the history file.
    QVERIFY(!window.HistoryFileExists());
}

namespace {

// Shared by the recorded and the real message tests, so both are held to the same words.
const QString kFirstRunText =
    QStringLiteral("Пожалуйста, введите параметры программы и нажмите \"принять\". "
                   "ВНИМАНИЕ! Перед созданием нового файла введите путь и затем нажмите "
                   "на кнопку очистки файла");

}  // namespace

void MainWindowLayoutTest::FirstRunMessage()
{
    // Without a settings file the message is raised inside the constructor, so it is already
    // recorded here while the window is still hidden.
    WindowFixture window(std::nullopt);
    QCOMPARE(window.firstRunMessages.size(), std::size_t{1});
    QCOMPARE(window.firstRunMessages[0].title, ui::ProgramTitle());
    QCOMPARE(window.firstRunMessages[0].text, kFirstRunText);
    QVERIFY(window.errorBoxes.empty());
    QVERIFY(!window.form->isVisible());
}

// A settings file too short: the fields it has are set, the failure is shown before the window,
// and the window still opens.
void MainWindowLayoutTest::StartUpFailure()
{
    // The only line, index 0, is the folder. The name would be at index 1, hence the "(1)" in the
    // message. Name and Edit1 keep the texts they have on a first start, as in Controls_data.
    WindowFixture window(std::string("X:/TEMP/\r\n"));
    QCOMPARE(window.errorBoxes.size(), std::size_t{1});
    QCOMPARE(window.errorBoxes[0].title, ui::ProgramTitle());
    QCOMPARE(window.errorBoxes[0].text, QStringLiteral("List index out of bounds (1)"));
    QCOMPARE(window.form->Path->text(), QStringLiteral("X:/TEMP/"));
    QCOMPARE(window.form->Name->text(), QStringLiteral("Gurvo"));
    QCOMPARE(window.form->Edit1->text(), QStringLiteral("250"));
    QVERIFY(window.Show());
}

namespace {

// Waits for the modal box that an action opens, notes what it shows and presses its button.
struct OpenedBox {
    // Stays false when no message box was found, so tests check it before the other fields, which
    // would then hold just their defaults.
    bool seen = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
    bool escapeCloses = false;

    // Call this before the action: a modal box holds up its caller, and the timer then fires from
    // the box's own event loop. The timer keeps a pointer to this object, which must therefore
    // outlive the wait.
    void CloseWhenOpen()
    {
        QTimer::singleShot(10, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No modal widget, or one that is not a message box, gives null here; look again in 10
            // ms.
            if (box == nullptr) return CloseWhenOpen();
            seen = true;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            format = box->textFormat();
            QTest::keyClick(box, Qt::Key_Escape);
            // With OK as its single button, a QMessageBox treats Escape as that button. If the box
            // is still open, OK is clicked instead, so that the test does not hang and
            // escapeCloses records the difference.
            escapeCloses = !box->isVisible();
            if (!escapeCloses) box->button(QMessageBox::Ok)->click();
        });
    }
};

}  // namespace

void MainWindowLayoutTest::RealErrorBox()
{
    WindowFixture window(std::string(), false);
    QVERIFY(window.Show());
    OpenedBox box;
    // Armed before the click. The file is opened on the worker, so the failure comes back while
    // Settled runs the event loop, which also lets the timer close the box.
    box.CloseWhenOpen();
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);  // no history file yet
    QVERIFY(window.Settled());
    QVERIFY(box.seen);
    QCOMPARE(box.title, ui::ProgramTitle());
    // The quoted file name lies in a temporary folder that differs between runs, so the test
    // compares just the fixed beginning and the final full stop, and prints the whole text on
    // failure.
    QVERIFY2(box.text.startsWith("Cannot open file \"") && box.text.endsWith('.'),
             qPrintable(box.text));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.format, Qt::PlainText);
}

void MainWindowLayoutTest::RealFirstRunMessage()
{
    OpenedBox box;
    // Armed before the fixture exists, because the box opens within the form's constructor, which
    // cannot return until it is closed. That is why `seen` can be checked straight afterwards with
    // no wait.
    box.CloseWhenOpen();
    WindowFixture window(std::nullopt, false);
    QVERIFY(box.seen);
    QCOMPARE(box.title, ui::ProgramTitle());
    QCOMPARE(box.text, kFirstRunText);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.format, Qt::PlainText);
    QVERIFY(box.escapeCloses);
}

// The test class is declared in a .cpp file, so its moc output has to be included after it for the
// Q_OBJECT code to be built.
KORVEL_OFFSCREEN_TEST_MAIN(MainWindowLayoutTest)
#include "MainWindowLayoutTest.moc"
