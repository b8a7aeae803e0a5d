// The controls that change only the view: the context menu, the ways to the About window, the
// font buttons, the translucency toggle and minimising.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "MainWindowFixture.h"
#include "OffscreenTestMain.h"
#include "Unit2.h"
#include "ui/FontSizes.h"
#include "ui/history/HistoryView.h"

namespace {

// The offscreen screen is smaller than the one the window was placed for; the menu tests move it
// into view so a menu is not pushed back from the screen's edge.
void MoveIntoView(WindowFixture& window) { window.form->move(100, 0); }

bool MenuOpenAt(TForm1& form, const QPoint& globalPos)
{
    return form.PopupMenu1->isVisible() && form.PopupMenu1->pos() == globalPos &&
           QApplication::activePopupWidget() == form.PopupMenu1;
}

}  // namespace

class MainWindowViewTest : public QObject {
    Q_OBJECT
private slots:
    void RightClickOpensMenu_data();
    void RightClickOpensMenu();
    void KeyboardOpensMenu();
    void OpenAbout_data();
    void OpenAbout();
    void FontButtons_data();
    void FontButtons();
    void Translucency();
    void OtherWindowsShowAboveTheTopBand();
    void AboutAndErrorBoxTogether_data();
    void AboutAndErrorBoxTogether();
    void HistoryClickToggles();
    void Minimise_data();
    void Minimise();
};

void MainWindowViewTest::RightClickOpensMenu_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("takesFocus");
    QTest::newRow("title strip") << "Image1" << QPoint(40, 10) << false;
    QTest::newRow("background") << "Image2" << QPoint(4, 300) << false;
    QTest::newRow("label") << "Label1" << QPoint(10, 5) << false;
    QTest::newRow("flat button") << "SpeedButton2" << QPoint(10, 10) << false;
    QTest::newRow("history") << "History" << QPoint(20, 20) << true;
    QTest::newRow("input line") << "Edit" << QPoint(20, 10) << true;
    QTest::newRow("folder") << "Path" << QPoint(20, 10) << true;
    QTest::newRow("period") << "Edit1" << QPoint(20, 10) << true;
}

// The menu opens at the pointer; a text field takes the focus first and shows no menu of its own.
void MainWindowViewTest::RightClickOpensMenu()
{
    QFETCH(QString, control);
    QFETCH(QPoint, at);
    QFETCH(bool, takesFocus);
    WindowFixture window;
    MoveIntoView(window);
    QVERIFY(window.Show());
    auto* target = window.form->findChild<QWidget*>(control);
    QTest::mouseClick(target, Qt::RightButton, {}, at);
    QTRY_VERIFY(MenuOpenAt(*window.form, target->mapToGlobal(at)));
    if (takesFocus) QCOMPARE(QApplication::focusWidget(), target);
    window.form->PopupMenu1->close();
    QVERIFY(!window.form->Translucent());  // the right button does not toggle the history area
}

// Shift+F10 and the context-menu key open the menu at the window's top-left corner, whichever
// field has the focus; the focus stays where it was.
void MainWindowViewTest::KeyboardOpensMenu()
{
    WindowFixture window;
    MoveIntoView(window);
    QVERIFY(window.Show());
    const QPoint corner = window.form->mapToGlobal(QPoint(0, 0));
    window.form->Edit->setFocus();
    QTest::keyClick(window.form->Edit, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(MenuOpenAt(*window.form, corner));
    window.form->PopupMenu1->close();

    window.form->Name->setFocus();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              window.form->Name->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(window.form->Name, &menuKey);
    QTRY_VERIFY(MenuOpenAt(*window.form, corner));
    window.form->PopupMenu1->close();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.form->Name));
}

void MainWindowViewTest::OpenAbout_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("F1 in the history") << "History";
    QTest::newRow("F1 in the input line") << "Edit";
    QTest::newRow("F1 in the folder") << "Path";
    QTest::newRow("F1 in the name") << "Name";
    QTest::newRow("F1 in the period") << "Edit1";
    QTest::newRow("button ?") << "SpeedButton9";
    QTest::newRow("menu item") << "HelpAbout1";
}

// The About window opens once per way, and F1 opens it when the key is released.
void MainWindowViewTest::OpenAbout()
{
    QFETCH(QString, way);
    WindowFixture window;
    QVERIFY(window.Show());
    TForm1& form = *window.form;
    if (way == "SpeedButton9") {
        QTest::mouseClick(form.SpeedButton9, Qt::LeftButton);
    } else if (way == "HelpAbout1") {
        form.HelpAbout1->trigger();
    } else {
        auto* field = form.findChild<QWidget*>(way);
        field->setFocus();
        QTest::keyPress(field, Qt::Key_F1);
        QCOMPARE(window.desktop->aboutOpened, 0);
        QTest::keyRelease(field, Qt::Key_F1);
    }
    QCOMPARE(window.desktop->aboutOpened, 1);
}

void MainWindowViewTest::FontButtons_data()
{
    QTest::addColumn<QString>("presses");
    QTest::addColumn<int>("points");
    QTest::newRow("none") << "" << 8;
    QTest::newRow("up to the largest") << "AAAA" << 12;
    QTest::newRow("past the largest") << "AAAAAA" << 12;
    QTest::newRow("down to the smallest") << "a" << 7;
    QTest::newRow("past the smallest") << "aaa" << 7;
    QTest::newRow("from the top down") << "AAAAAAaa" << 10;
    QTest::newRow("from the bottom up") << "aaaA" << 8;
}

// The history font moves between 7 and 12 points from its 8; the input line follows it and no
// other control changes.
void MainWindowViewTest::FontButtons()
{
    QFETCH(QString, presses);
    QFETCH(int, points);
    WindowFixture window;
    QVERIFY(window.Show());
    TForm1& form = *window.form;
    const int pixelsPerInch = qRound(form.screen()->logicalDotsPerInchY());
    if (pixelsPerInch != 96) QSKIP("the window starts at 8 points only at 96 pixels per inch");
    for (QChar press : presses)
        QTest::mouseClick(press == 'A' ? form.SpeedButton7 : form.SpeedButton8, Qt::LeftButton);
    const int pixels = ui::PixelsFromPoints(points, pixelsPerInch);
    QCOMPARE(form.History->font().pixelSize(), pixels);
    QCOMPARE(form.Edit->font().pixelSize(), pixels);
    QCOMPARE(form.Edit->font().families().value(0), QStringLiteral("Tahoma"));
    QCOMPARE(form.Path->font().pixelSize(), 12);
    QCOMPARE(form.Edit1->font().pixelSize(), 12);
    QCOMPARE(form.SpeedButton2->font().pixelSize(), 12);
}

// Each toggle flips the opacity and the stay-on-top band; the window is rebuilt in place and the
// history area shows its first line again, caret at the start and nothing selected.
void MainWindowViewTest::Translucency()
{
    WindowFixture window(WindowFixture::WithPeriod("0"));
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "Boris:  line " + std::to_string(i) + "\r\n";
    window.WriteHistoryFile(lines);
    QVERIFY(window.Show());
    TForm1& form = *window.form;
    QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);  // reads the history
    QVERIFY(window.Settled());
    QVERIFY(window.errorBoxes.empty());
    const QRect place = form.geometry();

    for (int toggle = 1; toggle <= 3; ++toggle) {
        QTest::keyClick(form.History, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(form.History, Qt::Key_Up, Qt::ShiftModifier);
        QVERIFY(form.History->FirstShownByte() > 0);
        QVERIFY(form.History->HasSelection());

        QTest::mouseClick(form.SpeedButton6, Qt::LeftButton);
        const bool translucent = toggle % 2 == 1;
        QCOMPARE(form.Translucent(), translucent);
        QCOMPARE(form.windowOpacity(), translucent ? 160 / 255.0 : 1.0);
        QCOMPARE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), translucent);
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.geometry(), place);
        QCOMPARE(form.History->Caret(), std::size_t{0});
        QVERIFY(!form.History->HasSelection());
        QCOMPARE(form.History->FirstShownByte(), std::size_t{0});
    }
}

// A click of the primary button in the history area toggles, after it has placed the caret; the
// right button does not.
void MainWindowViewTest::HistoryClickToggles()
{
    WindowFixture window;
    QVERIFY(window.Show());
    QWidget* area = window.form->History;
    QTest::mouseClick(area, Qt::RightButton, {}, QPoint(30, 30));
    QTest::qWait(20);
    window.form->PopupMenu1->close();
    QVERIFY(!window.form->Translucent());
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(30, 30));
    QTRY_VERIFY(window.form->Translucent());
    QVERIFY(window.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    QTest::mouseClick(window.form->History, Qt::LeftButton, {}, QPoint(30, 30));
    QTRY_VERIFY(!window.form->Translucent());
    QCOMPARE(window.form->windowOpacity(), 1.0);
}

void MainWindowViewTest::Minimise_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("button") << "SpeedButton5" << QPoint(60, 8);
    QTest::newRow("title strip") << "Image1" << QPoint(100, 12);
    QTest::newRow("title strip beside the cross") << "Image1" << QPoint(250, 12);
}

// Minimising keeps the session's timer running.
void MainWindowViewTest::Minimise()
{
    QFETCH(QString, control);
    QFETCH(QPoint, at);
    WindowFixture window;
    QVERIFY(window.Show());
    QTest::mouseClick(window.form->SpeedButton4, Qt::LeftButton);
    QVERIFY(window.Settled());
    QTest::mouseClick(window.form->SpeedButton3, Qt::LeftButton);
    QVERIFY(window.Settled());
    QVERIFY(window.form->Timer1->isActive());
    QTest::mouseClick(window.form->findChild<QWidget*>(control), Qt::LeftButton, {}, at);
    QTRY_VERIFY(window.form->isMinimized());
    QVERIFY(window.form->Timer1->isActive());
    QVERIFY(window.errorBoxes.empty());
}

// A window that stays on top steps down while the About window or an error box is shown, without
// being rebuilt, and returns to the top band afterwards.
void MainWindowViewTest::OtherWindowsShowAboveTheTopBand()
{
    WindowFixture window;
    QVERIFY(window.Show());
    TForm1& form = *window.form;
    form.SpeedButton6Click();
    QVERIFY(form.Translucent());
    QWindow* const native = form.windowHandle();
    QVERIFY(native->flags() & Qt::WindowStaysOnTopHint);
    QTest::keyClick(form.History, Qt::Key_End, Qt::ControlModifier);
    const std::size_t caret = form.History->Caret();

    std::optional<bool> onTopDuringBox;
    window.whileErrorBoxOpen = [&] {
        onTopDuringBox = bool(native->flags() & Qt::WindowStaysOnTopHint);
    };
    form.Path->setText(QString::fromStdString(window.Share() + "missing/"));
    form.SpeedButton2Click();
    QVERIFY(window.Settled());
    QCOMPARE(window.errorBoxes.size(), size_t(1));
    QCOMPARE(onTopDuringBox, std::optional<bool>(false));
    QVERIFY(native->flags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form.windowHandle(), native);  // not rebuilt
    QCOMPARE(form.History->Caret(), caret);

    Form2 = new TForm2;
    std::optional<bool> onTopDuringAbout;
    QTimer::singleShot(50, [&] {
        onTopDuringAbout = bool(native->flags() & Qt::WindowStaysOnTopHint);
        Form2->close();
    });
    window.desktop->realAbout = true;
    form.SpeedButton9Click();
    QCOMPARE(onTopDuringAbout, std::optional<bool>(false));
    QVERIFY(native->flags() & Qt::WindowStaysOnTopHint);
    delete Form2;
    Form2 = nullptr;
}

void MainWindowViewTest::AboutAndErrorBoxTogether_data()
{
    QTest::addColumn<bool>("aboutClosedDuringBox");
    QTest::newRow("the box closes, then the About window") << false;
    QTest::newRow("the About window is closed while the box is open") << true;
}

// A refresh fails while the About window is open over a window that stays on top: its error box
// opens too. The window stays stepped down until both have closed, whichever closes first, so the
// About window never sinks under it. The About window belongs to the window it was opened from.
void MainWindowViewTest::AboutAndErrorBoxTogether()
{
    QFETCH(bool, aboutClosedDuringBox);
    WindowFixture window;
    QVERIFY(window.Show());
    TForm1& form = *window.form;
    form.SpeedButton6Click();
    QWindow* const native = form.windowHandle();
    const auto onTop = [native] { return native->flags().testFlag(Qt::WindowStaysOnTopHint); };
    QVERIFY(onTop());

    std::unique_ptr<TForm2> about(Form2 = new TForm2);
    std::optional<bool> onTopDuringBox, onTopAfterBox;
    QWindow* owner = nullptr;
    window.whileErrorBoxOpen = [&] {
        onTopDuringBox = onTop();
        if (aboutClosedDuringBox) about->close();
    };
    QTimer::singleShot(0, about.get(), [&] {
        owner = about->windowHandle()->transientParent();
        form.Path->setText(QString::fromStdString(window.Share() + "gone/"));
        form.Timer1Timer();
        onTopAfterBox = onTop();
        if (!aboutClosedDuringBox) about->close();
    });
    QTimer::singleShot(5000, about.get(), [&] { about->close(); });  // never hang the test
    window.desktop->realAbout = true;
    form.SpeedButton9Click();
    Form2 = nullptr;

    QTRY_COMPARE_WITH_TIMEOUT(window.errorBoxes.size(), std::size_t{1}, 20000);
    QCOMPARE(owner, native);
    QCOMPARE(onTopDuringBox, std::optional<bool>(false));
    QCOMPARE(onTopAfterBox, std::optional<bool>(false));
    QVERIFY(!about->isVisible());
    QVERIFY(onTop());
    QCOMPARE(form.windowHandle(), native);  // not rebuilt
}

KORVEL_OFFSCREEN_TEST_MAIN(MainWindowViewTest)
#include "MainWindowViewTest.moc"
