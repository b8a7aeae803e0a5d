// The window-side rules that need no window: the program's title, the error box's full stop, the
// font size steps, the crossing between Windows-1251 and the screen, where a window goes on a
// screen, and what the program takes from the display's environment.
#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>

#include "OffscreenTestMain.h"
#include "ui/desktop/DisplayEnvironment.h"
#include "ui/ErrorBox.h"
#include "ui/Fonts.h"
#include "ui/FontSizes.h"
#include "ui/ProgramTitle.h"
#include "ui/desktop/ScreenPlace.h"
#include "ui/ScreenText.h"

// Checks small functions of the ui namespace by value, mostly against tables. Qt Test finds the
// private slots by name: it runs a slot ending in _data first, then the slot of the same name once
// for each row, so the two names must stay paired. The _data slot declares typed columns and fills
// rows with inputs and expected results; its partner fetches the columns by name and compares. The
// screen text check has no table, and the font check looks at the face the system resolves rather
// than at one fixed answer. The slots share no members, so a row can be added or run alone.
class WindowHelpersTest : public QObject {
    Q_OBJECT
private slots:
    void TitleFromFileName_data();
    void TitleFromFileName();
    void ErrorBoxText_data();
    void ErrorBoxText();
    void FontSizes_data();
    void FontSizes();
    void WindowsFonts_data();
    void WindowsFonts();
    void ScreenTextRoundTrip();
    void NearestPlaceWithin_data();
    void NearestPlaceWithin();
    void ScaleAskedFor_data();
    void ScaleAskedFor();
    void PreferredPlatform_data();
    void PreferredPlatform();
};

// The title is the last path part, cut at its first dot, with the first character untouched and
// the rest lowered. For C:\Programs\KORVEL.CHAT.EXE the part after the last backslash is
// KORVEL.CHAT.EXE, the cut leaves KORVEL, and lowering all but the K gives Korvel.
void WindowHelpersTest::TitleFromFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed name") << "/usr/bin/Korvel"
                                    << "Korvel";
    QTest::newRow("first character kept as it is") << "/usr/bin/korvel"
                                                   << "korvel";
    QTest::newRow("the rest in lower case") << "/opt/KORVEL"
                                            << "Korvel";
    QTest::newRow("cut at the first dot") << "C:\\Programs\\KORVEL.CHAT.EXE"
                                          << "Korvel";
    // The folder has to be taken off before the cut at the dot: cutting first would leave /home/a
    // and give the title "a".
    QTest::newRow("a dot in a folder does not count") << "/home/a.b/Chat"
                                                      << "Chat";
    QTest::newRow("backslash ends a folder too") << "/mnt/c/x\\Korvel.exe"
                                                 << "Korvel";
    QTest::newRow("Cyrillic lowered") << "/opt/ЧАТ.exe"
                                      << "Чат";
    // The first dot is the first character here, so nothing is left before it and the title is
    // empty.
    QTest::newRow("name starting with a dot") << "/opt/.korvel"
                                              << "";
}

void WindowHelpersTest::TitleFromFileName()
{
    // QFETCH finds a column by its name at run time and needs the type given to addColumn, so a
    // renamed or retyped column must change in both slots.
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QCOMPARE(ui::TitleFromFileName(fileName), title);
}

void WindowHelpersTest::ErrorBoxText_data()
{
    // Rows wrap the message in QByteArray because Qt Test streams a bare literal as a QString,
    // which would not match this column's type.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");
    // A full stop is added only when the last byte is greater than the dot, 0x2E. The letter r is
    // 0x72, so it gets one; a closing bracket, 0x29, a double quote, 0x22, and a hyphen, 0x2D, are
    // below and get none, while a slash, 0x2F, is just above.
    QTest::newRow("letter gets a full stop")
        << QByteArray("Stream write error") << "Stream write error.";
    QTest::newRow("full stop stays single") << QByteArray("Done.") << "Done.";
    QTest::newRow("closing bracket sorts before the dot")
        << QByteArray("List index out of bounds (1)") << "List index out of bounds (1)";
    QTest::newRow("quote sorts before the dot") << QByteArray("'x' is \"y\"") << "'x' is \"y\"";
    QTest::newRow("hyphen sorts before the dot") << QByteArray("a-") << "a-";
    QTest::newRow("slash sorts after the dot") << QByteArray("C:/") << "C:/.";
    QTest::newRow("digit sorts after the dot") << QByteArray("code 5") << "code 5.";
    // The message is UTF-8; its last byte compares as unsigned, so any letter beyond ASCII is
    // past the dot, as it was in Windows-1251.
    QTest::newRow("Cyrillic letter") << QByteArray("Ошибка") << "Ошибка.";
    QTest::newRow("Greek letter") << QByteArray("Δεν υπάρχει τέτοιο αρχείο")
                                  << "Δεν υπάρχει τέτοιο αρχείο.";
    // There is no last byte to compare, so the text stays empty and gets no lone full stop.
    QTest::newRow("empty message") << QByteArray() << "";
}

void WindowHelpersTest::ErrorBoxText()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, text);
    QCOMPARE(ui::ErrorBoxText(std::string_view(message.constData(), message.size())), text);
}

// Points are pixels * 72 / pixels per inch, rounded. A step turns the height into whole points,
// moves by one point and converts back, so 11 px at 96 goes to 8.25, then 8, and one up is 9
// points or 12 px.
void WindowHelpersTest::FontSizes_data()
{
    QTest::addColumn<int>("pixelsPerInch");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("larger");
    QTest::addColumn<int>("smaller");
    // The history font's start: 11 px is 8 points at 96 pixels per inch and 7 at 120.
    QTest::newRow("start at 96") << 96 << 11 << 8 << 12 << 9;
    // 11 px at 120 is 6.6 points, rounded to 7. One up is 8 points, 13.33 px, so 13. Seven points
    // is the bottom, so the step down hands back the 11 px unchanged instead of converting 7
    // points again, which would give 12.
    QTest::newRow("start at 120") << 120 << 11 << 7 << 13 << 11;
    // 12 points is the top: a step up returns the height as it came, while a step down to 11
    // points is 14.67 px, so 15.
    QTest::newRow("at the top") << 96 << 16 << 12 << 16 << 15;
    // A height already beyond the limit is not pulled back to it: up leaves 20 px alone, and down
    // goes from 15 to 14 points, 18.67 px, so 19.
    QTest::newRow("past the top") << 96 << 20 << 15 << 20 << 19;
    QTest::newRow("at the bottom") << 96 << 9 << 7 << 11 << 9;
    // 6 px is 4.5 points, rounded to 5. Down leaves it alone, and up goes to 6 points, which is 8
    // px, though that is still under the bottom.
    QTest::newRow("past the bottom") << 96 << 6 << 5 << 8 << 6;
    // 10 px is 7.5 points, 11 points at 100 pixels per inch 15.28 px, 9 points 12.5 px:
    // halves go away from zero.
    QTest::newRow("half a point up") << 96 << 10 << 8 << 12 << 9;
    QTest::newRow("half a pixel up") << 100 << 14 << 10 << 15 << 13;
}

void WindowHelpersTest::FontSizes()
{
    QFETCH(int, pixelsPerInch);
    QFETCH(int, pixels);
    QFETCH(int, points);
    QFETCH(int, larger);
    QFETCH(int, smaller);
    QCOMPARE(ui::PointsFromPixels(pixels, pixelsPerInch), points);
    QCOMPARE(ui::SteppedPixelHeight(pixels, +1, pixelsPerInch), larger);
    QCOMPARE(ui::SteppedPixelHeight(pixels, -1, pixelsPerInch), smaller);
}

// The Windows families resolve to an installed face of the family or of its substitutes, one that
// has the Cyrillic letters, at the height asked for.
void WindowHelpersTest::WindowsFonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("faces");
    QTest::newRow("Tahoma") << "Tahoma"
                            << QStringList{"Tahoma", "Liberation Sans", "DejaVu Sans Condensed",
                                           "DejaVu Sans"};
    QTest::newRow("Lucida Sans Unicode")
        << "Lucida Sans Unicode"
        << QStringList{"Lucida Sans Unicode", "DejaVu Sans", "Liberation Sans"};
    QTest::newRow("MS Sans Serif")
        << "MS Sans Serif" << QStringList{"MS Sans Serif", "Liberation Sans", "DejaVu Sans"};
}

void WindowHelpersTest::WindowsFonts()
{
    QFETCH(QString, family);
    QFETCH(QStringList, faces);
    // The QFont holds only what was asked for; QFontInfo reports the face the system really
    // matched. The result therefore depends on the installed fonts, and at least one face from the
    // row's list must be present.
    const QFont font = ui::WindowsFont(family, 12);
    const QFontInfo face(font);
    QVERIFY2(faces.contains(face.family()), qPrintable(face.family()));
    QCOMPARE(face.pixelSize(), 12);
    const QFontMetrics metrics(font);
    for (char32_t letter : U"ЖжЁёЩщЪъ") QVERIFY(metrics.inFontUcs4(letter));
}

void WindowHelpersTest::ScreenTextRoundTrip()
{
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2 \xB8\xA8 \x88 \xB9";  // "Привет ёЁ € №"
    QCOMPARE(ui::FromCp1251(cp1251), QStringLiteral("Привет ёЁ € №"));
    QCOMPARE(ui::ToCp1251(QStringLiteral("Привет ёЁ € №")), cp1251);
    // A character that Windows-1251 lacks becomes a single question mark, not one for each of its
    // UTF-8 bytes, and its neighbours are kept.
    QCOMPARE(ui::ToCp1251(QStringLiteral("a中b")), std::string("a?b"));
}

void WindowHelpersTest::NearestPlaceWithin_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("stated");
    QTest::addColumn<QPoint>("place");
    // The far edges decide the rows below: main ends at 685 + 265 = 950 across and 56 + 625 = 681
    // down, about at 926 and 431.
    const QRect main(685, 56, 265, 625), about(652, 110, 274, 321);
    QTest::newRow("main window fits") << QRect(0, 0, 1280, 1024) << main << QPoint(685, 56);
    QTest::newRow("exactly fits") << QRect(0, 0, 950, 681) << main << QPoint(685, 56);
    QTest::newRow("one pixel too narrow") << QRect(0, 0, 949, 681) << main << QPoint(684, 56);
    // Across, the window moves left to 800 - 265 = 535. Down, 600 - 625 = -25 would put its top
    // off the screen, so the top edge of the area wins and y is 0.
    QTest::newRow("800x600: too low and too high")
        << QRect(0, 0, 800, 600) << main << QPoint(535, 0);
    QTest::newRow("1024x600: only too high") << QRect(0, 0, 1024, 600) << main << QPoint(685, 0);
    QTest::newRow("1024x600 with a top panel")
        << QRect(0, 30, 1024, 570) << main << QPoint(685, 30);
    // Here the height does fit, so the window moves up just far enough: 660 - 625 = 35.
    QTest::newRow("bottom panel") << QRect(0, 0, 1280, 660) << main << QPoint(685, 35);
    QTest::newRow("left panel wider than the place")
        << QRect(700, 0, 1000, 1024) << main << QPoint(700, 56);
    QTest::newRow("narrower than the window") << QRect(0, 0, 200, 1024) << main << QPoint(0, 56);
    QTest::newRow("About on 800x600") << QRect(0, 0, 800, 600) << about << QPoint(526, 110);
    QTest::newRow("About on 1024x600") << QRect(0, 0, 1024, 600) << about << QPoint(652, 110);
    // The area's own origin counts: the right limit is 1280 + 800 - 265 = 1815, not 535.
    QTest::newRow("second screen")
        << QRect(1280, 0, 800, 600) << QRect(1965, 56, 265, 625) << QPoint(1815, 0);
}

void WindowHelpersTest::NearestPlaceWithin()
{
    QFETCH(QRect, available);
    QFETCH(QRect, stated);
    QFETCH(QPoint, place);
    QCOMPARE(ui::NearestPlaceWithin(stated, available), place);
}

void WindowHelpersTest::ScaleAskedFor_data()
{
    QTest::addColumn<QString>("scaleFactor");
    QTest::addColumn<QString>("screenFactors");
    QTest::addColumn<qreal>("first");   // on the first screen, "DP-1"
    QTest::addColumn<qreal>("second");  // on the second, "HDMI-1"
    QTest::newRow("nothing asked") << ""
                                   << "" << 1.0 << 1.0;
    QTest::newRow("one factor for all") << "2"
                                        << "" << 2.0 << 2.0;
    QTest::newRow("fraction") << "1.25"
                              << "" << 1.25 << 1.25;
    QTest::newRow("by position") << ""
                                 << "2;1.5" << 2.0 << 1.5;
    QTest::newRow("by position, one only") << ""
                                           << "2" << 2.0 << 1.0;
    // A named entry goes to the screen of that name wherever it stands in the list, so DP-1 gets 2
    // although its entry is second.
    QTest::newRow("by name") << ""
                             << "HDMI-1=1.5;DP-1=2" << 2.0 << 1.5;
    // DP-1 gets 2 * 1.5 = 3. HDMI-1 has no entry of its own, which counts as 1, so it keeps the
    // common factor 2.
    QTest::newRow("both multiply") << "2"
                                   << "DP-1=1.5" << 3.0 << 2.0;
    // The -2 stands in the second position, so it would fall to HDMI-1; a negative factor is
    // ignored just as text that is no number is.
    QTest::newRow("unreadable factors ask nothing") << "big"
                                                    << "DP-1=x;-2" << 1.0 << 1.0;
}

void WindowHelpersTest::ScaleAskedFor()
{
    QFETCH(QString, scaleFactor);
    QFETCH(QString, screenFactors);
    QFETCH(qreal, first);
    QFETCH(qreal, second);
    QCOMPARE(ui::ScaleAskedFor(scaleFactor, screenFactors, "DP-1", 0), first);
    QCOMPARE(ui::ScaleAskedFor(scaleFactor, screenFactors, "HDMI-1", 1), second);
}

void WindowHelpersTest::PreferredPlatform_data()
{
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<bool>("argument");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("platform");
    // Qt tries the platforms of such a list from left to right, so xcb comes first and wayland is
    // the fallback. An empty result means that no preference is given.
    const QByteArray none, x11 = "xcb;wayland";
    QTest::newRow("Wayland desktop with XWayland")
        << none << false << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
        << x11;
    // Either sign of Wayland is enough, the session type or the Wayland display, but an X display
    // must be there as well.
    QTest::newRow("Wayland session type only")
        << none << false << QByteArray(":1") << none << QByteArray("wayland") << x11;
    QTest::newRow("Wayland display only")
        << none << false << QByteArray(":1") << QByteArray("wayland-1") << none << x11;
    QTest::newRow("X11 desktop: Qt's choice")
        << none << false << QByteArray(":0") << none << QByteArray("x11") << none;
    // With no X display there is nothing for xcb to connect to, so no preference is given.
    QTest::newRow("Wayland without an X server")
        << none << false << none << QByteArray("wayland-0") << QByteArray("wayland") << none;
    QTest::newRow("platform asked for") << QByteArray("wayland") << false << QByteArray(":0")
                                        << QByteArray("wayland-0") << QByteArray("wayland") << none;
    QTest::newRow("platform on the command line")
        << none << true << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
        << none;
}

void WindowHelpersTest::PreferredPlatform()
{
    QFETCH(QByteArray, asked);
    QFETCH(bool, argument);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, platform);
    // The braces fill the fields by position, and the last three are all byte arrays, so swapping
    // them would still compile and test the wrong thing.
    QCOMPARE(ui::PreferredPlatform({asked, argument, display, waylandDisplay, sessionType}),
             platform);
}

// Q_OBJECT in a .cpp file needs the moc output included at the end of that same file; without it
// the class's meta-object code would be missing at link time.
KORVEL_OFFSCREEN_TEST_MAIN(WindowHelpersTest)
#include "WindowHelpersTest.moc"
