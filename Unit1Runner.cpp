// How the main window runs the chat's file operations and how it closes: the operations' file
// work goes to the window's file worker (ui/filework/FileWorker.h), their results are shown and their
// failures reported here, on the window's thread; a close waits for end of session a couple of
// seconds at most.
#include <QCloseEvent>
#include <QTimer>
#include <cerrno>
#include <exception>
#include <functional>

#include "Unit1.h"
#include "chat/FieldSettings.h"
#include "chat/TypedFolder.h"
#include "platform/FileFailures.h"
#include "ui/desktop/Attention.h"
#include "ui/desktop/Desktop.h"
#include "ui/ErrorBox.h"
#include "ui/FieldsView.h"
#include "ui/filework/FileWorker.h"

namespace {

// How long a close waits for end of session before it gives up on a share that hangs.
constexpr int kEndOfSessionWaitMs = 2000;

} // namespace

// Every file operation runs here. When its turn comes, the typed fields go in and its steps are
// made; their file work runs on the file worker, and what each step changed is shown as soon as
// it is taken in. A failure is reported last, when the window already shows the state it left.
//
// One operation runs at a time. A tick that comes meanwhile is skipped. A click waits for the
// running operation, as it always did, until the window shows that it waits (the busy pointer)
// or another click already waits: then it starts nothing, and the typed text stays.
void TForm1::Run(chat::Operation (chat::Chat::*steps)(), Origin origin)
{
    if (closing_ && origin != Origin::Close) return;
    if (origin == Origin::Tick && worker_->Busy()) return;
    if (origin == Origin::User && (worker_->ShowsWaiting() || worker_->HasQueued())) return;
    auto mark = std::make_shared<chat::HistoryMark>();
    worker_->Queue({
        [this, steps, mark] {
            view_->CopyIn(fields_);
            *mark = chat_.Mark();
            return std::invoke(steps, chat_);
        },
        [this, origin, mark] {
            const chat::HistoryChange change = chat_.ChangeSince(*mark);
            *mark = chat_.Mark();
            if (origin == Origin::Tick) ui::AskAttentionForNewLines(*desktop_, *this, change);
            view_->ShowChanges(fields_, chat_.History(), change);
        },
        [this, origin](const std::optional<std::string>& failure) {
            if (origin == Origin::Close) {
                EndClose(failure);
                return;
            }
            Report(failure, origin);
            // The chat's warning comes once per run, in a box of its own, when no box is open.
            if (!errorBoxOpen_) Report(chat_.TakeWarning(), Origin::User);
        },
    });
}

// Start-up runs on this thread, before the window is shown: its first-run message and its error
// box come before the window, and it reads only the local settings file.
void TForm1::RunHere(const std::function<void()>& operation)
{
    view_->CopyIn(fields_);
    std::optional<std::string> failure;
    try {
        operation();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    view_->ShowChanges(fields_, chat_.History(), chat::HistoryChange{});
    Report(failure, Origin::User);
}

// The box waits in an event loop of its own, where refresh ticks go on; a refresh that fails
// while a box is open adds no box on top of it.
void TForm1::Report(const std::optional<std::string>& failure, Origin origin)
{
    if (!failure || (origin == Origin::Tick && errorBoxOpen_)) return;
    const bool outerBoxOpen = errorBoxOpen_;
    errorBoxOpen_ = true;
    BelowWhile([&] { desktop_->ShowErrorBox(this, *failure); });
    errorBoxOpen_ = outerBoxOpen;
    if (giveUpDue_ && !errorBoxOpen_) GiveUpEndOfSession();
}

// Closing the window, however it is asked for, runs end of session once, after the operation
// that may be running. The window closes when end of session has ended, well or not; a failure
// that repeats (an unreachable folder) must not keep the window from ever closing, and neither
// may a share that hangs: after 2 s the close gives up on it.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (sessionClosed_ || sessionEnding_) {
        event->accept();
        return;
    }
    event->ignore();
    if (closing_) return;
    closing_ = true;
    QTimer::singleShot(kEndOfSessionWaitMs, this, &TForm1::GiveUpEndOfSession);
    FormClose();
}

// End of session has saved the settings even when its marker failed (chat::Chat::EndSession),
// and its failure tells of both; it is reported, and the window closes.
void TForm1::EndClose(const std::optional<std::string>& failure)
{
    if (sessionClosed_) return;
    sessionClosed_ = true;
    Report(failure, Origin::Close);
    close();
}

// End of session has not ended in time: the share hangs. Nothing more is written to the history
// file and what the file worker still brings is dropped; the settings are saved here, the failure
// is reported as the open of the history file timing out, and the window closes. A box that is
// open at that moment is closed first: one box at a time.
void TForm1::GiveUpEndOfSession()
{
    if (sessionClosed_) return;
    if (errorBoxOpen_) {
        giveUpDue_ = true;
        return;
    }
    giveUpDue_ = false;
    worker_->Abandon();
    chat_.StopWriting();
    const chat::MainFields typed = view_->Typed();
    const platform::Failure timedOut =
        platform::CannotOpenFile(chat::LocalHistoryFileName(typed), ETIMEDOUT);
    const std::optional<platform::Failure> notSaved = SaveSettingsHere(typed);
    EndClose(notSaved ? platform::BothFailures(timedOut, *notSaved).what() : timedOut.what());
}

// On this thread, with a settings object of the window's own: the worker may still be inside the
// other. Returns the failure, reported together with end of session's own.
std::optional<platform::Failure> TForm1::SaveSettingsHere(const chat::MainFields& typed)
{
    try {
        chat::SaveFieldSettings(settingsHere_, typed);
    } catch (const platform::Failure& failure) {
        return failure;
    }
    return std::nullopt;
}
