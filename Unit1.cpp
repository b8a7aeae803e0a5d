#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include "platform/LocaleStamps.h"
#include "ui/FieldsView.h"
#include "ui/FirstRunMessage.h"
#include "ui/desktop/Attention.h"
#include "ui/desktop/Desktop.h"
#include "ui/FontSizes.h"
#include "ui/desktop/WindowManagerHints.h"
#include "ui/find/FindField.h"
#include "ui/history/HistoryView.h"

TForm1* Form1 = nullptr;

namespace {

constexpr double kTranslucentOpacity = 160 / 255.0;

// Stamps in the user's regional format. The formats are built once: a running program is told of
// no change of its locale here, which comes from its environment at start.
chat::Chat::StampSource UserLocaleStamps()
{
    return [stamps = platform::LocaleStamps::FromUserLocale()] {
        const std::tm now = platform::LocalNow();
        std::string time = stamps.Time(now);
        return chat::Stamp{std::move(time), stamps.Date(now)};
    };
}

}  // namespace

TForm1::TForm1(std::unique_ptr<ui::Desktop> desktop, QWidget* parent)
    : TForm1(settings::Settings::ForThisProgram(), UserLocaleStamps(), std::move(desktop), parent)
{
}

TForm1::TForm1(settings::Settings settings, chat::Chat::StampSource stamps,
               std::unique_ptr<ui::Desktop> desktop, QWidget* parent)
    : QWidget(parent), desktop_(desktop ? std::move(desktop) : std::make_unique<ui::Desktop>())
{
    CreateControls();
    Find = new ui::FindField(*History);
    ui::KeepWindowInPlace(*this, ui::TaskbarEntry::Own);
    view_ = std::make_unique<ui::FieldsView>(
        ui::FieldControls{History, Edit, Path, Name, Edit1, Timer1});
    Window& shownHere = *this;
    controller_ =
        std::make_unique<ui::ChatController>(std::move(settings), std::move(stamps), shownHere);
    view_->ShowAll(controller_->Fields(), controller_->History());
    Connect();
    FormCreate();
}

TForm1::~TForm1() { qApp->removeEventFilter(this); }

void TForm1::Connect()
{
    // The window sees every key and click before its controls do.
    qApp->installEventFilter(this);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);
    connect(SpeedButton9, &QToolButton::clicked, this, &TForm1::SpeedButton9Click);
    connect(HelpAbout1, &QAction::triggered, this, &TForm1::HelpAbout1Click);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    // Find in the history, from any control of the window; F3 only while the find field is open.
    // A shortcut matches its key in whichever group of the keyboard layout is active, as long as
    // the layout has a Latin group (as ctrl+C in the fields needs too).
    const auto shortcut = [this](QKeySequence keys, auto act) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, act);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { Find->Toggle(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] {
        if (Find->IsOpen()) Find->FindNext();
    });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
        if (Find->IsOpen()) Find->FindPrevious();
    });
}

// The handlers, in a line each: what the user did goes to the controller, or changes the view.

void TForm1::FormCreate() { controller_->StartUp(); }
void TForm1::FormClose() { controller_->EndSession(); }
void TForm1::FormKeyUp(int key)
{
    if (key == Qt::Key_F1) OpenAbout();
}
void TForm1::Image1Click() { Minimise(); }
void TForm1::SpeedButton1Click() { close(); }
void TForm1::SpeedButton2Click() { controller_->Send(); }
void TForm1::EditKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) controller_->Send();
}
void TForm1::SpeedButton3Click() { controller_->StartSession(); }
void TForm1::SpeedButton4Click() { controller_->Clear(); }
void TForm1::SpeedButton5Click() { Minimise(); }
void TForm1::SpeedButton6Click() { ToggleTranslucency(); }
void TForm1::HistoryClick() { ToggleTranslucency(); }
void TForm1::SpeedButton7Click() { StepHistoryFont(+1); }
void TForm1::SpeedButton8Click() { StepHistoryFont(-1); }
void TForm1::SpeedButton9Click() { OpenAbout(); }
void TForm1::HelpAbout1Click() { OpenAbout(); }
void TForm1::Timer1Timer() { controller_->Tick(); }

// Closing the window, however it is asked for, runs end of session once; the window closes when
// the controller says so, or when the controller closes it.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (closedForGood_) {
        event->accept();
        return;
    }
    const ui::ChatController::CloseAnswer answer = controller_->CloseAsked();
    event->setAccepted(answer == ui::ChatController::CloseAnswer::Close);
    if (answer == ui::ChatController::CloseAnswer::EndSession) FormClose();
}

// What the controller shows through the window.

chat::MainFields TForm1::Typed() const { return view_->Typed(); }

QString TForm1::TakeMessage()
{
    const QString text = Edit->text();
    Edit->clear();
    return text;
}

void TForm1::PutBack(const QString& text) { Edit->setText(text + Edit->text()); }

void TForm1::ShowAll(const chat::MainFields& fields, const std::string& history)
{
    view_->ShowAll(fields, history);
}

void TForm1::ShowChanges(const chat::MainFields& fields, const std::string& history,
                         const chat::HistoryChange& change, bool byTick)
{
    if (byTick) ui::AskAttentionForNewLines(*desktop_, *this, change, history);
    view_->ShowChanges(fields, history, change);
}

// Where the user types and over the history: the pointer turns busy, and the input line, empty
// after an Enter, shows an ellipsis: what was sent still waits.
void TForm1::ShowWaiting(bool waiting)
{
    static const QString kWaiting = QStringLiteral("\u2026");
    if (waiting) {
        History->setCursor(Qt::BusyCursor);
        Edit->setCursor(Qt::BusyCursor);
        Edit->setPlaceholderText(kWaiting);
    } else {
        History->unsetCursor();
        Edit->setCursor(Qt::IBeamCursor);
        Edit->setPlaceholderText(QString());
    }
}

void TForm1::ShowErrorBox(const std::string& message)
{
    BelowWhile([&] { desktop_->ShowErrorBox(this, message); });
}

void TForm1::ShowFirstRunMessage() { desktop_->ShowFirstRunMessage(); }

void TForm1::CloseNow()
{
    closedForGood_ = true;
    close();
}

void TForm1::OpenAbout()
{
    BelowWhile([this] { desktop_->OpenAbout(*this); });
}

// While the About window or an error box is shown, a window that stays on top steps down among
// ordinary windows so that the other window lies above it, and returns to the top band after.
// Only the native window's stacking changes: nothing is rebuilt, the history keeps its place.
// Both can be open at once (a refresh fails while the About window is shown, and its box opens
// over it), and they may close in either order: the window returns to the top band only when the
// last of them has closed.
void TForm1::BelowWhile(const std::function<void()>& show)
{
    if (windowsAbove_++ == 0 && translucent_ && windowHandle() != nullptr) {
        SetNativeStaysOnTop(false);
        steppedDown_ = true;
    }
    struct Closed {
        TForm1& form;
        ~Closed()
        {
            if (--form.windowsAbove_ > 0 || !form.steppedDown_) return;
            form.steppedDown_ = false;
            if (form.translucent_) form.SetNativeStaysOnTop(true);
        }
    } closed{*this};
    show();
}

void TForm1::SetNativeStaysOnTop(bool onTop)
{
    QWindow* const native = windowHandle();
    if (native == nullptr) return;
    native->setFlags(native->flags().setFlag(Qt::WindowStaysOnTopHint, onTop));
    ui::RenewWindowManagerHints(*this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Quit:
        // Only the system asks the application to quit while the window is still open: the
        // session manager does so when the user's log-on ends. The program then ends without
        // end of session, so the closing that Qt does on the way adds no marker.
        if (watched == qApp) controller_->SystemQuit();
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: break;
    default: return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) return false;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return FilterKey(watched, static_cast<QKeyEvent*>(event));
    FilterClick(watched, static_cast<QMouseEvent*>(event));
    return false;
}

// Keys reach the window first, whichever control has the focus. F1 and Shift+F10 are the window's
// own and go no further; Enter in the input line sends and still reaches the line.
bool TForm1::FilterKey(QObject* watched, QKeyEvent* event)
{
    const int key = event->key();
    if (event->type() == QEvent::KeyRelease) {
        if (key != Qt::Key_F1 || event->isAutoRepeat()) return false;
        FormKeyUp(key);
        return true;
    }
    if (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        PopUp(mapToGlobal(QPoint(0, 0)));
        return true;
    }
    if (watched == Edit) EditKeyDown(key);
    return false;
}

// A click is a press and a release of the primary button in the same control. The second press
// of a double click starts none.
void TForm1::FilterClick(QObject* watched, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const bool clickable = watched == Image1 || watched == History;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press the picture leaves alone goes on to the window itself: that keeps the click.
        if (clickable)
            clickStartedIn_ = watched;
        else if (watched != this)
            clickStartedIn_ = nullptr;
        return;
    case QEvent::MouseButtonDblClick: clickStartedIn_ = nullptr; return;
    default: break;
    }
    if (watched != clickStartedIn_) return;
    clickStartedIn_ = nullptr;
    if (!static_cast<QWidget*>(watched)->rect().contains(event->position().toPoint())) return;
    if (watched == Image1)
        Image1Click();
    else
        // After the history area has taken the release (caret, selection), as a click comes last.
        QMetaObject::invokeMethod(this, &TForm1::HistoryClick, Qt::QueuedConnection);
}

// A right click anywhere opens the menu at the pointer, after the field under it has taken the
// focus; the context-menu key opens it at the window's top-left corner. The text fields have no
// menus of their own, so their requests come here.
void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    PopUp(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                      : mapToGlobal(QPoint(0, 0)));
}

void TForm1::PopUp(const QPoint& globalPos) { PopupMenu1->popup(globalPos); }

// The view controls.

void TForm1::ToggleTranslucency()
{
    translucent_ = !translucent_;
    setWindowOpacity(translucent_ ? kTranslucentOpacity : 1.0);
    KeepOnTop(translucent_);
}

// Changing the stacking band rebuilds the native window at the same place with the current
// opacity; the history area then shows its text from the first line again.
void TForm1::KeepOnTop(bool onTop)
{
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) show();
    History->ShowFromStart();
}

void TForm1::StepHistoryFont(int step)
{
    const int pixelsPerInch = qRound(screen()->logicalDotsPerInchY());
    const int height = ui::SteppedPixelHeight(History->font().pixelSize(), step, pixelsPerInch);
    if (height == History->font().pixelSize()) return;
    QFont historyFont = History->font();
    historyFont.setPixelSize(height);
    History->setFont(historyFont);
    QFont editFont = Edit->font();
    editFont.setPixelSize(height);
    Edit->setFont(editFont);
}

// The timer keeps running while the window is minimised.
void TForm1::Minimise() { showMinimized(); }
