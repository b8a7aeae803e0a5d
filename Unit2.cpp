#include "Unit2.h"

#include "ui/desktop/DisplayEnvironment.h"
#include "ui/FormScale.h"
#include "ui/Fonts.h"
#include "ui/HelpText.h"
#include "ui/JpegImage.h"
#include "ui/desktop/ScreenPlace.h"
#include "ui/desktop/WindowManagerHints.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

TForm2* Form2 = nullptr;

namespace {

// The design, in pixels at 96 pixels per inch, where text in the window font is 13 pixels high.
const QPoint designedPlace(652, 110);
const QSize designedClient(274, 321);
const QRect designedImage(0, 0, 273, 321);
const QRect designedClose(214, 2, 57, 25);
const QRect designedHelp(16, 168, 241, 113);
constexpr int designedFontHeight = 11;
constexpr int designedTextHeight = 13;

// The screen's density, times the scale the desktop asked Qt for: Qt itself scales nothing (the
// main window keeps its pixels), so the About window follows the desktop's scale through its own
// density rule.
int ScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 96;
    return qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio() *
                  ui::DesktopScale(screen));
}

QString HelpText()
{
    QStringList lines;
    for (std::string_view line : ui::HelpLines())
        lines << QString::fromUtf8(line.data(), qsizetype(line.size()));
    return lines.join(QLatin1Char('\n'));
}

// The layout is in screen pixels. Where Qt itself scales the screen, its units are larger by the
// device pixel ratio, so every length is divided by that ratio.
class Placer {
public:
    explicit Placer(qreal ratio) : ratio_(ratio) {}
    int operator()(int pixels) const { return qRound(pixels / ratio_); }
    QPoint operator()(QPoint p) const { return {(*this)(p.x()), (*this)(p.y())}; }
    QSize operator()(QSize s) const { return {(*this)(s.width()), (*this)(s.height())}; }
    QRect operator()(const QRect& r) const { return {(*this)(r.topLeft()), (*this)(r.size())}; }

private:
    qreal ratio_;
};

}  // namespace

TForm2::TForm2(QWidget* parent) : TForm2(ScreenDpi(), parent) {}

TForm2::TForm2(int dpi, QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // A dialog for the window manager, so that it knows the window it belongs to: it stays above
    // that window and gets no taskbar entry. For stacking it is an ordinary window.
    setWindowTitle(QStringLiteral("Form2"));
    setWindowModality(Qt::ApplicationModal);
    // Closing this window must never end the program, even when it is the only one shown.
    setAttribute(Qt::WA_QuitOnClose, false);

    const ui::FormScale scale = ui::ScaleForDensity(dpi, QStringLiteral("MS Sans Serif"),
                                                    designedFontHeight, designedTextHeight);
    const qreal ratio = devicePixelRatioF();
    const Placer place(ratio);

    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    setAutoFillBackground(true);
    setFont(ui::WindowsFont(QStringLiteral("MS Sans Serif"), place(scale.FontHeight())));
    move(place(designedPlace));
    setFixedSize(place(scale(designedClient)));
    ui::KeepWindowInPlace(*this, ui::TaskbarEntry::None);

    // The picture keeps its natural size in screen pixels whatever the density.
    Image1 = new QLabel(this);
    QPixmap picture = ui::JpegResource(QStringLiteral(":/about.jpg"));
    picture.setDevicePixelRatio(ratio);
    Image1->setPixmap(picture);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setGeometry(place(scale(designedImage)));

    // Flat and captionless: the close label of the picture shows through it.
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(place(scale(designedClose)));
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);

    // Editable, so the reader may scribble in it; nothing is saved, and the changes last as
    // long as the window does.
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEdit1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    RichEdit1->setTabChangesFocus(true);
    RichEdit1->setFont(ui::WindowsFont(QStringLiteral("Tahoma"), place(scale(designedFontHeight))));
    QPalette helpPalette = RichEdit1->palette();
    helpPalette.setColor(QPalette::Base, Qt::white);
    helpPalette.setColor(QPalette::Text, Qt::blue);
    RichEdit1->setPalette(helpPalette);
    RichEdit1->setGeometry(place(scale(designedHelp)));
    RichEdit1->setPlainText(HelpText());
}

void TForm2::ShowModal(QWidget* owner)
{
    if (modalLoop_) {
        raise();
        activateWindow();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    move(ui::PlaceOnScreen(QRect(Placer(ratio)(designedPlace), size())));
    create();  // the native window, to name its owner before it is shown
    windowHandle()->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
    show();  // a window being shown comes up on top of the others
    activateWindow();
    RichEdit1->setFocus(Qt::OtherFocusReason);

    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec();
    modalLoop_ = nullptr;
}

void TForm2::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && modalLoop_) modalLoop_->quit();
}

void TForm2::SpeedButton1Click() { close(); }
