// The window definition of the main window: its controls with their places, sizes, texts and
// looks. Controls are created in the order of the definition, so each lies over the ones before
// it; the text fields come last and lie above all the pictures, buttons and labels.
#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "Unit1.h"
#include "ui/Fonts.h"
#include "ui/history/HistoryView.h"
#include "ui/JpegImage.h"
#include "ui/ProgramTitle.h"
#include "ui/desktop/ScreenPlace.h"
#include "ui/TextFit.h"

namespace {

QFont Tahoma(int pixels) { return ui::WindowsFont(QStringLiteral("Tahoma"), pixels); }
QFont LucidaSansUnicode(int pixels)
{
    return ui::WindowsFont(QStringLiteral("Lucida Sans Unicode"), pixels);
}

template <class Control>
Control* Place(QWidget* form, const char* name, int left, int top, int width, int height)
{
    auto* control = new Control(form);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QLabel* Picture(QWidget* form, const char* name, int left, int top, int width, int height,
                const QString& resource)
{
    auto* picture = Place<QLabel>(form, name, left, top, width, height);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // natural size, from the top-left corner
    picture->setPixmap(ui::JpegResource(resource));
    return picture;
}

// A flat button: no frame until the pointer is over it, the background showing through, and
// never the keyboard focus.
QToolButton* FlatButton(QWidget* form, const char* name, int left, int top, int width, int height,
                        const QString& text)
{
    auto* button = Place<QToolButton>(form, name, left, top, width, height);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(text);
    return button;
}

// An opaque label: it paints its rectangle in the window's white over the background picture.
QLabel* Label(QWidget* form, const char* name, int left, int top, int width, int height,
              const QString& text)
{
    auto* label = Place<QLabel>(form, name, left, top, width, height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(true);
    label->setText(text);
    return label;
}

// A one-line text field without a border. Its own cut-and-paste menu is off: a right click opens
// the window's menu instead.
QLineEdit* TextField(QWidget* form, const char* name, int left, int top, int width, int height,
                     const QFont& font)
{
    auto* field = Place<QLineEdit>(form, name, left, top, width, height);
    field->setFrame(false);
    field->setFont(font);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    return field;
}

}  // namespace

void TForm1::CreateControls()
{
    setObjectName(QStringLiteral("Form1"));
    // The caption is never drawn, but the taskbar shows it: it is the program's title, which is
    // "Korvel" for the executable of that name.
    setWindowTitle(ui::ProgramTitle());
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    const QRect stated(685, 56, 265, 625);
    setGeometry(QRect(ui::PlaceOnScreen(stated), stated.size()));
    setFixedSize(stated.size());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setFont(Tahoma(12));

    Image1 = Picture(this, "Image1", 0, 0, 265, 25, QStringLiteral(":/title.jpg"));
    SpeedButton1 = FlatButton(this, "SpeedButton1", 221, 3, 23, 20, QString());
    Image2 = Picture(this, "Image2", 0, 24, 265, 601, QStringLiteral(":/background.jpg"));
    SpeedButton2 = FlatButton(this, "SpeedButton2", 160, 432, 97, 25, QStringLiteral("послать"));
    SpeedButton2->setFont(LucidaSansUnicode(12));
    Label1 = Label(this, "Label1", 16, 464, 158, 18, QStringLiteral("Настройки программы:"));
    Label1->setFont(Tahoma(15));
    Label2 = Label(this, "Label2", 16, 480, 138, 14, QStringLiteral("Каталог главного файла"));
    Label3 = Label(this, "Label3", 16, 528, 105, 14, QStringLiteral("Имя пользователя"));
    SpeedButton3 = FlatButton(this, "SpeedButton3", 160, 568, 97, 25, QStringLiteral("принять"));
    SpeedButton3->setFont(LucidaSansUnicode(12));
    SpeedButton4 =
        FlatButton(this, "SpeedButton4", 8, 384, 105, 17, QStringLiteral("очистить файл"));
    Label4 = Label(this, "Label4", 16, 568, 116, 14, QStringLiteral("Период обновления"));
    SpeedButton5 =
        FlatButton(this, "SpeedButton5", 0, 608, 137, 17, QStringLiteral("минимизировать"));
    SpeedButton6 =
        FlatButton(this, "SpeedButton6", 136, 608, 129, 17, QStringLiteral("прозрачность"));
    SpeedButton7 = FlatButton(this, "SpeedButton7", 240, 384, 17, 17, QStringLiteral("A"));
    SpeedButton8 = FlatButton(this, "SpeedButton8", 224, 384, 17, 17, QStringLiteral("a"));
    SpeedButton9 = FlatButton(this, "SpeedButton9", 208, 384, 17, 17, QStringLiteral("?"));

    // Read-only, wrapping at its width, without scroll bars; Tab moves on to the next field.
    History = Place<ui::HistoryView>(this, "History", 8, 40, 249, 345);
    History->setFont(Tahoma(11));
    History->setContextMenuPolicy(Qt::NoContextMenu);
    Edit = TextField(this, "Edit", 8, 408, 249, 21, Tahoma(11));
    Path = TextField(this, "Path", 16, 496, 233, 22, LucidaSansUnicode(12));
    Name = TextField(this, "Name", 16, 544, 233, 22, LucidaSansUnicode(12));
    Edit1 = TextField(this, "Edit1", 16, 584, 97, 22, font());

    // Labels are drawn from their left edge; a button centres its text within its frame.
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        ui::NarrowToFit(*label, label->text(), label->width());
    for (QToolButton* button : {SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
                                SpeedButton6, SpeedButton7, SpeedButton8, SpeedButton9})
        ui::NarrowToFit(*button, button->text(), button->width() - 4);

    setTabOrder(History, Edit);
    setTabOrder(Edit, Path);
    setTabOrder(Path, Name);
    setTabOrder(Name, Edit1);
    History->setFocus();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    HelpAbout1 = PopupMenu1->addAction(QStringLiteral("-Help-About-"));
    HelpAbout1->setObjectName(QStringLiteral("HelpAbout1"));
}
