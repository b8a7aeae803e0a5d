// The window-side rules that need no window: the program's title, the error box's full stop, the
// font size steps and the crossing between Windows-1251 and the screen.
#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>

#include "WindowTests.h"
#include "ui/ErrorBox.h"
#include "ui/Fonts.h"
#include "ui/FontSizes.h"
#include "ui/ProgramTitle.h"
#include "ui/ScreenText.h"

void WindowHelpersTest::TitleFromFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed name") << "/usr/bin/Korvel" << "Korvel";
    QTest::newRow("first character kept as it is") << "/usr/bin/korvel" << "korvel";
    QTest::newRow("the rest in lower case") << "/opt/KORVEL" << "Korvel";
    QTest::newRow("cut at the first dot") << "C:\\Programs\\KORVEL.CHAT.EXE" << "Korvel";
    QTest::newRow("a dot in a folder does not count") << "/home/a.b/Chat" << "Chat";
    QTest::newRow("backslash ends a folder too") << "/mnt/c/x\\Korvel.exe" << "Korvel";
    QTest::newRow("Cyrillic lowered") << "/opt/ЧАТ.exe" << "Чат";
    QTest::newRow("name starting with a dot") << "/opt/.korvel" << "";
}

void WindowHelpersTest::TitleFromFileName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QCOMPARE(ui::TitleFromFileName(fileName), title);
}

void WindowHelpersTest::ErrorBoxText_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter gets a full stop") << QByteArray("Stream write error") << "Stream write error.";
    QTest::newRow("full stop stays single") << QByteArray("Done.") << "Done.";
    QTest::newRow("closing bracket sorts before the dot") << QByteArray("List index out of bounds (1)")
                                                          << "List index out of bounds (1)";
    QTest::newRow("quote sorts before the dot") << QByteArray("'x' is \"y\"") << "'x' is \"y\"";
    QTest::newRow("hyphen sorts before the dot") << QByteArray("a-") << "a-";
    QTest::newRow("slash sorts after the dot") << QByteArray("C:/") << "C:/.";
    QTest::newRow("digit sorts after the dot") << QByteArray("code 5") << "code 5.";
    // The message is UTF-8; its last byte compares as unsigned, so any letter beyond ASCII is
    // past the dot, as it was in Windows-1251.
    QTest::newRow("Cyrillic letter") << QByteArray("Ошибка") << "Ошибка.";
    QTest::newRow("Greek letter") << QByteArray("Δεν υπάρχει τέτοιο αρχείο") << "Δεν υπάρχει τέτοιο αρχείο.";
    QTest::newRow("empty message") << QByteArray() << "";
}

void WindowHelpersTest::ErrorBoxText()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, text);
    QCOMPARE(ui::ErrorBoxText(std::string_view(message.constData(), message.size())), text);
}

void WindowHelpersTest::FontSizes_data()
{
    QTest::addColumn<int>("pixelsPerInch");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("larger");
    QTest::addColumn<int>("smaller");
    // The history font's start: 11 px is 8 points at 96 pixels per inch and 7 at 120.
    QTest::newRow("start at 96") << 96 << 11 << 8 << 12 << 9;
    QTest::newRow("start at 120") << 120 << 11 << 7 << 13 << 11;
    QTest::newRow("at the top") << 96 << 16 << 12 << 16 << 15;
    QTest::newRow("past the top") << 96 << 20 << 15 << 20 << 19;
    QTest::newRow("at the bottom") << 96 << 9 << 7 << 11 << 9;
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
                            << QStringList{"Tahoma", "Liberation Sans", "DejaVu Sans Condensed", "DejaVu Sans"};
    QTest::newRow("Lucida Sans Unicode")
        << "Lucida Sans Unicode" << QStringList{"Lucida Sans Unicode", "DejaVu Sans", "Liberation Sans"};
    QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                   << QStringList{"MS Sans Serif", "Liberation Sans", "DejaVu Sans"};
}

void WindowHelpersTest::WindowsFonts()
{
    QFETCH(QString, family);
    QFETCH(QStringList, faces);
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
    QCOMPARE(ui::ToCp1251(QStringLiteral("a中b")), std::string("a?b"));
}
