// Every text of the main window's labels and buttons is drawn whole inside the control's stated
// box, with the fonts this machine has in place of the Windows ones. Each control is drawn twice:
// at its stated size, and grown with room to spare around it, where nothing can be cut. The text
// fits when the grown drawing has no ink outside the stated box and the drawing at the stated size
// is exactly the grown one's stated part: no pixel of the text was cut off.
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "OffscreenTestMain.h"

namespace {

constexpr int kRoom = 24;

QImage Drawn(QWidget& control, const QSize& size)
{
    const QRect stated = control.geometry();
    control.setGeometry(QRect(stated.topLeft(), size));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    control.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    control.setGeometry(stated);
    return image;
}

// The smallest rectangle holding every pixel that is not the white background.
QRect Ink(const QImage& image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    return ink;
}

}  // namespace

class MainWindowTextFitTest : public QObject {
    Q_OBJECT
private slots:
    void TextsFitTheirBoxes_data();
    void TextsFitTheirBoxes();
};

void MainWindowTextFitTest::TextsFitTheirBoxes_data()
{
    QTest::addColumn<QString>("name");
    // A label's text starts at its top-left corner; a button's is centred, so its grown drawing
    // grows evenly on all sides and keeps the text where it was.
    QTest::addColumn<bool>("centred");
    for (const char* label : {"Label1", "Label2", "Label3", "Label4"})
        QTest::newRow(label) << label << false;
    for (const char* button : {"SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5",
                               "SpeedButton6", "SpeedButton7", "SpeedButton8", "SpeedButton9"})
        QTest::newRow(button) << button << true;
}

void MainWindowTextFitTest::TextsFitTheirBoxes()
{
    QFETCH(QString, name);
    QFETCH(bool, centred);
    WindowFixture window;
    QVERIFY(window.Show());
    auto* control = window.form->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    const QSize box = control->size();
    const QImage stated = Drawn(*control, box);
    const QImage grown =
        Drawn(*control, centred ? box + QSize(2 * kRoom, 2 * kRoom) : box + QSize(kRoom, kRoom));
    const QRect boxInGrown(centred ? QPoint(kRoom, kRoom) : QPoint(0, 0), box);
    const QRect ink = Ink(grown);
    QVERIFY2(!ink.isEmpty(), "no text drawn");
    QVERIFY2(boxInGrown.contains(ink),
             qPrintable(QStringLiteral("the text needs %1x%2 at %3,%4 of a %5x%6 box")
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(ink.x() - boxInGrown.x())
                            .arg(ink.y() - boxInGrown.y())
                            .arg(box.width())
                            .arg(box.height())));
    QVERIFY2(stated == grown.copy(boxInGrown), "part of the text is cut off inside the box");
}

KORVEL_OFFSCREEN_TEST_MAIN(MainWindowTextFitTest)
#include "MainWindowTextFitTest.moc"
