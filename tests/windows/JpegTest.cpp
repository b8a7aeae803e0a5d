// The embedded pictures: each is a baseline JFIF JPEG of three colour components at its stated
// size, decodes whole with Qt's reader (as the windows load it) and has the marks the windows rely
// on; damage is noticed, and a missing or damaged picture gives a null pixmap, not a crash.
#include "ui/JpegImage.h"

#include "OffscreenTestMain.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

QByteArray Resource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing resource %s", qPrintable(path));
    return file.readAll();
}

// What a JPEG file's headers say of it.
struct JpegHeader {
    bool jfif = false;    // an APP0 "JFIF" segment right after the start-of-image marker
    int frameMarker = 0;  // 0xC0 for a baseline picture, 0xC2 for a progressive one, ...
    int components = 0;
    QSize size;
    bool endMarker = false;  // the file ends with the end-of-image marker
};

JpegHeader ReadHeader(const QByteArray& bytes)
{
    JpegHeader header;
    const auto byte = [&](qsizetype at) { return at < bytes.size() ? int(quint8(bytes[at])) : 0; };
    const auto word = [&](qsizetype at) { return byte(at) << 8 | byte(at + 1); };
    if (word(0) != 0xFFD8) return header;
    header.endMarker = bytes.endsWith("\xFF\xD9");
    // Segments follow one another, each a marker and its length, up to the frame header.
    for (qsizetype at = 2; at + 4 <= bytes.size() && byte(at) == 0xFF; at += 2 + word(at + 2)) {
        const int marker = byte(at + 1);
        if (at == 2 && marker == 0xE0)
            header.jfif = bytes.mid(at + 4, 5) == QByteArray("JFIF\0", 5);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) continue;
        header.frameMarker = marker;
        header.size = QSize(word(at + 7), word(at + 5));
        header.components = byte(at + 9);
        break;
    }
    return header;
}

// What Qt's reader says while it decodes: libjpeg warns, and fills in grey, where data is
// missing or damaged.
QStringList* readerWarnings = nullptr;

void NoteWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) readerWarnings->append(message);
}

// Decodes as the windows do, with Qt's reader taking the bytes as a JPEG.
QImage Decode(QByteArray bytes, QStringList* warnings)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    readerWarnings = warnings;
    const QtMessageHandler previous = qInstallMessageHandler(NoteWarning);
    const QImage image = reader.read();
    qInstallMessageHandler(previous);
    if (image.isNull()) warnings->append(reader.errorString());
    return image;
}

enum class Shade { Dark, Light, Blue };

bool HasShade(QColor c, Shade shade)
{
    switch (shade) {
    case Shade::Dark: return c.red() < 64 && c.green() < 64 && c.blue() < 64;
    case Shade::Light: return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    case Shade::Blue: return c.blue() - c.red() >= 50;
    }
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(Shade)

class JpegTest : public QObject {
    Q_OBJECT
private slots:
    void QtReadsJpeg()
    {
        QVERIFY2(QImageReader::supportedImageFormats().contains("jpeg"),
                 "Qt's JPEG image plugin is missing (Debian: libqt6gui6)");
    }

    void PictureIsABaselineJfifJpeg_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("title") << ":/title.jpg" << QSize(265, 25);
        QTest::newRow("background") << ":/background.jpg" << QSize(265, 601);
        QTest::newRow("about") << ":/about.jpg" << QSize(273, 321);
    }
    void PictureIsABaselineJfifJpeg()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const JpegHeader header = ReadHeader(Resource(path));
        QVERIFY(header.jfif);
        QCOMPARE(header.frameMarker, 0xC0);
        QCOMPARE(header.components, 3);
        QCOMPARE(header.size, size);
        QVERIFY(header.endMarker);
    }

    void PictureDecodesWhole_data() { PictureIsABaselineJfifJpeg_data(); }
    void PictureDecodesWhole()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QStringList warnings;
        QCOMPARE(Decode(Resource(path), &warnings).size(), size);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QCOMPARE(ui::JpegResource(path).size(), size);
    }

    // The check above would see a picture that is not whole.
    void DamageIsNoticed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray about = Resource(":/about.jpg");
        QByteArray markerInScan = about;
        markerInScan.replace(about.size() / 2, 8,
                             QByteArray("\xFF\xD3\xFF\xD5\xFF\xC4\x00\x02", 8));

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a JPEG") << QByteArray("Korvel history, not a picture");
        QTest::newRow("PNG") << Resource(":/korvel.png");
        QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2);
        QTest::newRow("cut inside the header") << about.left(120);
        QTest::newRow("cut at half the data") << about.left(about.size() / 2);
        QTest::newRow("cut one byte short") << about.left(about.size() - 3);
        QTest::newRow("stray markers in the scan") << markerInScan;
    }
    void DamageIsNoticed()
    {
        QFETCH(QByteArray, bytes);
        QStringList warnings;
        Decode(bytes, &warnings);
        QVERIFY(!warnings.isEmpty());
    }

    // The places the windows rely on: the frames, and the crosses under the close buttons.
    void PictureHasItsMarks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<Shade>("shade");
        const QString title = ":/title.jpg", background = ":/background.jpg", about = ":/about.jpg";
        QTest::newRow("title frame, top left") << title << QPoint(0, 0) << Shade::Dark;
        QTest::newRow("title frame, 2 px in") << title << QPoint(1, 12) << Shade::Dark;
        QTest::newRow("title frame, bottom right") << title << QPoint(264, 24) << Shade::Dark;
        QTest::newRow("title band, deep blue") << title << QPoint(120, 12) << Shade::Blue;
        QTest::newRow("title cross, centre") << title << QPoint(232, 12) << Shade::Dark;
        QTest::newRow("title cross, left end") << title << QPoint(224, 6) << Shade::Dark;
        QTest::newRow("title cross, right end") << title << QPoint(241, 19) << Shade::Dark;
        QTest::newRow("title, pale between arms") << title << QPoint(232, 4) << Shade::Light;
        QTest::newRow("background frame") << background << QPoint(0, 300) << Shade::Dark;
        QTest::newRow("background, white foot") << background << QPoint(132, 590) << Shade::Light;
        QTest::newRow("about frame, top left") << about << QPoint(0, 0) << Shade::Dark;
        QTest::newRow("about frame, 2 px in") << about << QPoint(271, 160) << Shade::Dark;
        QTest::newRow("about close cross") << about << QPoint(262, 14) << Shade::Blue;
        QTest::newRow("about, under the help text") << about << QPoint(136, 224) << Shade::Light;
    }
    void PictureHasItsMarks()
    {
        QFETCH(QString, path);
        QFETCH(QPoint, at);
        QFETCH(Shade, shade);
        const QColor colour = ui::JpegResource(path).toImage().pixelColor(at);
        QVERIFY2(HasShade(colour, shade), qPrintable(colour.name()));
    }

    void MissingResourceGivesNullPixmap()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Picture :/nowhere.jpg is missing"));
        QVERIFY(ui::JpegResource(":/nowhere.jpg").isNull());
    }

    void DamagedResourceGivesNullPixmap()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Picture :/korvel.png is damaged: "));
        QVERIFY(ui::JpegResource(":/korvel.png").isNull());
    }
};

KORVEL_OFFSCREEN_TEST_MAIN(JpegTest)
#include "JpegTest.moc"
