// How the main window runs the chat's file operations: each is made from the typed fields as they
// stood when the user acted, its file work goes to the window's file worker
// (ui/filework/FileWorker.h), its results are shown and its failures reported here, on the
// window's thread.
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>

#include "Unit1.h"
#include "ui/FieldsView.h"
#include "ui/history/HistoryView.h"
#include "ui/ScreenText.h"
#include "ui/desktop/Attention.h"
#include "ui/desktop/Desktop.h"
#include "ui/filework/FileWorker.h"

// Every file operation but the send runs here, on the fields as they stand now. One operation
// runs at a time. A tick that comes meanwhile is skipped. A click on "принять" or "очистить файл"
// waits for the running operation, as it always did, until the window shows that it waits or
// another operation already waits: then it starts nothing.
void TForm1::Run(chat::Operation (chat::Chat::*steps)(), Kind kind, Origin origin)
{
    if (close_.Closing() && origin != Origin::Close) return;
    if (origin == Origin::Tick && worker_->Busy()) return;
    if (origin == Origin::User && (worker_->ShowsWaiting() || worker_->HasQueued())) return;
    Queue(steps, kind, origin, view_->Typed());
}

// How long a send that finds the file busy (other computers writing) is tried again by itself
// before its failure is reported: the user sees it wait, as on a slow share, not a box.
constexpr std::chrono::milliseconds kBusySendRetry{10000};

// Every Enter (and every click on "послать") is a message: the input line's text is taken now and
// the line is free for the next one. Sends wait behind whatever runs, in order, and none is
// dropped; each is sent as it stood at its Enter. One that finds the file busy stays first in
// line and is tried again (kBusySendRetry).
void TForm1::SendTyped()
{
    if (close_.Closing()) return;
    const chat::MainFields typed = view_->Typed();
    const QString text = Edit->text();
    Edit->clear();
    Queue(&chat::Chat::SendSteps, Send, Origin::User, typed, text);
}

// When its turn comes, the operation's steps are made from the fields it was given; their file
// work runs on the file worker, and what each step changed is shown as soon as it is taken in. A
// failure is reported last, when the window already shows the state it left.
void TForm1::Queue(chat::Operation (chat::Chat::*steps)(), Kind kind, Origin origin,
                   const chat::MainFields& typed, QString sent)
{
    auto mark = std::make_shared<chat::HistoryMark>();
    worker_->Queue({
        [this, steps, mark, typed, sent] {
            const chat::TimerState timer = fields_.Timer1;
            fields_ = typed;
            fields_.Timer1 = timer;
            sending_ = sent;
            *mark = chat_.Mark();
            return std::invoke(steps, chat_);
        },
        [this, origin, mark] {
            const chat::HistoryChange change = chat_.ChangeSince(*mark);
            *mark = chat_.Mark();
            if (origin == Origin::Tick)
                ui::AskAttentionForNewLines(*desktop_, *this, change, chat_.History());
            view_->ShowChanges(fields_, chat_.History(), change);
        },
        [this, origin, kind, sent](const std::optional<std::string>& failure) {
            sending_.clear();
            if (origin == Origin::Close) {
                closeFailure_ = failure;
                OnClose(ui::CloseProtocol::Event::EndOfSessionEnded);
                return;
            }
            if (kind == Send && failure) PutBack(sent);
            Report(failure, origin);
            // The chat's warning comes once per run, in a box of its own, when no box is open.
            if (boxesOpen_ == 0) Report(chat_.TakeWarning(), Origin::User);
        },
        [this, sent] { putBack_.append(sent); },
        kind,
        kind == Send ? kBusySendRetry : std::chrono::milliseconds(0),
    });
}

// A send that failed puts its text back, with the texts of the sends queued behind it (which
// would otherwise land before it), in front of what was typed since: nothing typed is lost, and
// the user sends them again when the share answers.
void TForm1::PutBack(const QString& failedText)
{
    putBack_ = QStringList{failedText};
    worker_->DropQueued(Send);
    Edit->setText(putBack_.join(QLatin1Char(' ')) + Edit->text());
    putBack_.clear();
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

// The box waits in an event loop of its own, where refresh ticks go on. A refresh that fails while
// a box is open adds no box on top of it, and one that fails as the last reported tick did adds
// none at all: one box per failure, not per tick, until a tick succeeds or fails otherwise.
void TForm1::Report(const std::optional<std::string>& failure, Origin origin)
{
    if (origin == Origin::Tick) {
        if (!failure) {
            lastTickFailure_.reset();
            return;
        }
        if (boxesOpen_ > 0 || failure == lastTickFailure_) return;
        lastTickFailure_ = failure;
    }
    if (!failure) return;
    ++boxesOpen_;
    BelowWhile([&] { desktop_->ShowErrorBox(this, *failure); });
    --boxesOpen_;
    if (boxesOpen_ == 0) OnClose(ui::CloseProtocol::Event::BoxClosed);
}
