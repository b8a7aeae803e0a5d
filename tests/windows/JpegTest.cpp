// The decoder against the embedded pictures, against Qt's own JPEG reader, and against damaged
// files, which must give a null image rather than end the program.
#include "ui/JpegImage.h"

#include "OffscreenTestMain.h"

#include <QFile>
#include <QImageReader>

namespace {

QByteArray Resource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(path));
    return file.readAll();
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

} // namespace

Q_DECLARE_METATYPE(Shade)

class JpegTest : public QObject {
    Q_OBJECT
private slots:
    void PictureDecodesAtItsSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("title") << ":/title.jpg" << QSize(265, 25);
        QTest::newRow("background") << ":/background.jpg" << QSize(265, 601);
        QTest::newRow("about") << ":/about.jpg" << QSize(273, 321);
    }
    void PictureDecodesAtItsSize()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QString error = "untouched";
        const QImage image = ui::DecodeJpeg(Resource(path), &error);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(error, QString("untouched"));
        QCOMPARE(ui::JpegResource(path).size(), size);
    }

    // Qt's reader is another route through libjpeg; agreeing with it pixel for pixel rules out
    // swapped channels, a wrong row stride and rows out of order.
    void PictureMatchesQtsReader_data() { PictureDecodesAtItsSize_data(); }
    void PictureMatchesQtsReader()
    {
        QFETCH(QString, path);
        if (!QImageReader::supportedImageFormats().contains("jpeg"))
            QSKIP("Qt has no JPEG reader here");
        const QImage ours = ui::DecodeJpeg(Resource(path));
        const QImage theirs = QImage(path).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(ours.size(), theirs.size());
        int worst = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QColor a = ours.pixelColor(x, y), b = theirs.pixelColor(x, y);
                worst = std::max({worst, qAbs(a.red() - b.red()), qAbs(a.green() - b.green()),
                                  qAbs(a.blue() - b.blue())});
            }
        QVERIFY2(worst <= 2, qPrintable(QString("channels differ by up to %1").arg(worst)));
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
        const QColor colour = ui::DecodeJpeg(Resource(path)).pixelColor(at);
        QVERIFY2(HasShade(colour, shade), qPrintable(colour.name()));
    }

    void DamagedInputGivesNullImage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray about = Resource(":/about.jpg");
        QByteArray markerInScan = about;
        markerInScan.replace(about.size() / 2, 8, QByteArray("\xFF\xD3\xFF\xD5\xFF\xC4\x00\x02", 8));

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a JPEG") << QByteArray("Korvel history, not a picture");
        QTest::newRow("PNG") << Resource(":/korvel.png");
        QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2);
        QTest::newRow("cut inside the header") << about.left(120);
        QTest::newRow("cut at half the data") << about.left(about.size() / 2);
        QTest::newRow("cut one byte short") << about.left(about.size() - 3);
        QTest::newRow("stray markers in the scan") << markerInScan;
    }
    void DamagedInputGivesNullImage()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        const QImage image = ui::DecodeJpeg(bytes, &error);
        QVERIFY(image.isNull());
        QVERIFY2(error.startsWith("JPEG: ") && error.size() > 6, qPrintable(error));
    }

    // The decoder keeps no state between calls, so a failure does not spoil the next picture.
    void DecodesAfterAFailure()
    {
        const QByteArray title = Resource(":/title.jpg");
        QVERIFY(ui::DecodeJpeg(title.left(title.size() / 2)).isNull());
        QCOMPARE(ui::DecodeJpeg(title).size(), QSize(265, 25));
    }

    void MissingResourceGivesNullPixmap()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Picture :/nowhere.jpg is missing"));
        QVERIFY(ui::JpegResource(":/nowhere.jpg").isNull());
    }

    void DamagedResourceGivesNullPixmap()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Picture :/korvel.png is damaged: JPEG: "));
        QVERIFY(ui::JpegResource(":/korvel.png").isNull());
    }
};

KORVEL_OFFSCREEN_TEST_MAIN(JpegTest)
#include "JpegTest.moc"
