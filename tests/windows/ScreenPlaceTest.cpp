// Both windows on screens of several sizes, and with the desktop's scale variables set, as ctest
// runs this program (CMakeLists.txt): on a screen they fit, at their stated places; on a smaller
// one, as near to them as lies wholly on the screen, same size; never scaled by Qt. The program's
// own start-up runs first, as in the program.
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "MainWindowFixture.h"
#include "OffscreenTestMain.h"
#include "Unit2.h"
#include "ui/desktop/DisplayEnvironment.h"

namespace {

struct Places {
    QSize screen;
    QPoint main;
    QPoint about;
};

// The main window is 265 × 625, the About window 274 × 321 at 96 dpi.
const Places kPlaces[] = {
    {{1280, 1024}, {685, 56}, {652, 110}},
    {{1024, 600}, {685, 0}, {652, 110}},
    {{800, 600}, {535, 0}, {526, 110}},
};

const Places* ForThisScreen()
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (const Places& places : kPlaces)
        if (places.screen == screen) return &places;
    return nullptr;
}

// The density the About window is laid out for: 96 unless ctest says what the scale variables
// make of it.
int ExpectedAboutDpi()
{
    return qEnvironmentVariableIsSet("KORVEL_EXPECTED_ABOUT_DPI")
               ? qEnvironmentVariableIntValue("KORVEL_EXPECTED_ABOUT_DPI")
               : 96;
}

}  // namespace

class ScreenPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void NotScaledByQt() { QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0); }

    void MainWindow()
    {
        const Places* places = ForThisScreen();
        QVERIFY2(places, "no places for this screen size");
        WindowFixture window;
        QVERIFY(window.Show());
        QCOMPARE(window.form->devicePixelRatioF(), 1.0);
        QCOMPARE(window.form->geometry(), QRect(places->main, QSize(265, 625)));
        // The close cross and the settings' buttons are on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (QWidget* control : {static_cast<QWidget*>(window.form->SpeedButton1),
                                 static_cast<QWidget*>(window.form->SpeedButton2),
                                 static_cast<QWidget*>(window.form->SpeedButton3)})
            QVERIFY(screen.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())));
    }

    // The same place each time it is shown, its close label on the screen.
    void AboutWindow()
    {
        const Places* places = ForThisScreen();
        QVERIFY2(places, "no places for this screen size");
        const QSize size = TForm2(ExpectedAboutDpi()).size();
        TForm2 about;
        QCOMPARE(about.size(), size);
        for (int showing = 0; showing < 2; ++showing) {
            QRect shown, closeLabel;
            QTimer::singleShot(0, &about, [&] {
                shown = about.geometry();
                closeLabel = QRect(about.SpeedButton1->mapToGlobal(QPoint(0, 0)),
                                   about.SpeedButton1->size());
                about.close();
            });
            about.ShowModal();
            QCOMPARE(shown, QRect(places->about, size));
            QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(closeLabel));
        }
    }
};

KORVEL_OFFSCREEN_TEST_MAIN(ScreenPlaceTest, ui::PrepareDisplayEnvironment)

#include "ScreenPlaceTest.moc"
