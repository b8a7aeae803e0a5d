// How the main window starts and how it closes, without touching a file on the window's thread:
// the settings are loaded on a thread of their own, waited for 2 s at most; a close runs end of
// session on the file worker and follows ui/filework/CloseProtocol.h, so that it ends within 3 s
// of the click whatever hangs: the history's folder, the program's folder, the user's
// configuration folder.
#include <QCloseEvent>
#include <QLineEdit>
#include <chrono>
#include <exception>

#include "Unit1.h"
#include "chat/TypedFolder.h"
#include "platform/FileFailures.h"
#include "ui/FieldsView.h"
#include "ui/filework/FileWorker.h"
#include "ui/filework/SettingsAside.h"

namespace {

using Event = ui::CloseProtocol::Event;
using Action = ui::CloseProtocol::Action;

// How long start-up waits for the settings file before it goes on with the defaults.
constexpr std::chrono::milliseconds kSettingsWait{2000};
// How long a close waits for end of session before it gives up on a share that hangs, and when,
// after the click, it closes whatever the settings file does: within 3 s, with a margin for the
// report and the window's own closing.
constexpr int kEndOfSessionWaitMs = 2000;
constexpr int kCloseWithinMs = 2800;
// How often a close that gave up looks whether the settings saved aside are written.
constexpr int kSavedAsideCheckMs = 20;

// Two messages in one box, each a line of its own (platform::BothFailures).
std::string Joined(const std::string& first, const std::string& second)
{
    if (first.empty()) return second;
    if (second.empty()) return first;
    return platform::BothFailures(platform::Failure(first), platform::Failure(second)).what();
}

} // namespace

// Start-up, before the window is shown: its first-run message and its error box come before the
// window. A settings file that does not answer in time leaves the defaults and is reported as an
// open that timed out; the load goes on on its own thread, and its result is dropped.
void TForm1::StartUp()
{
    closeTimeUp_.setSingleShot(true);
    connect(&closeTimeUp_, &QTimer::timeout, this, [this] { OnClose(Event::TimeUp); });
    closeLastMoment_.setSingleShot(true);
    connect(&closeLastMoment_, &QTimer::timeout, this, [this] { OnClose(Event::LastMoment); });
    savedAsideCheck_.setInterval(kSavedAsideCheckMs);
    connect(&savedAsideCheck_, &QTimer::timeout, this, [this] {
        if (savedAside_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        savedAsideCheck_.stop();
        OnClose(Event::SettingsSaved);
    });

    std::optional<std::string> failure;
    try {
        const std::optional<chat::LoadedSettings> loaded =
            ui::LoadSettingsWithin(settingsAside_, fields_, kSettingsWait);
        if (loaded)
            chat_.StartUp(*loaded, [this] { desktop_->ShowFirstRunMessage(); });
        else
            chat_.StartUpUnanswered(settingsAside_.ProgramDir() + "QLX_Settings.dat");
    } catch (const std::exception& error) {
        failure = error.what();
    }
    view_->ShowAll(fields_, chat_.History());
    Report(failure, Origin::User);
}

// Closing the window, however it is asked for, runs end of session once, behind the operation
// that may be running; the window closes when the protocol says so.
void TForm1::closeEvent(QCloseEvent* event)
{
    switch (close_.On(Event::CloseAsked, boxesOpen_ > 0)) {
    case Action::Accept:
        event->accept();
        return;
    case Action::StartEndOfSession:
        event->ignore();
        closeClock_.start();
        closeTimeUp_.start(kEndOfSessionWaitMs);
        FormClose();
        return;
    default:
        event->ignore();
        return;
    }
}

void TForm1::OnClose(Event event)
{
    switch (close_.On(event, boxesOpen_ > 0)) {
    case Action::GiveUp:
        GiveUpEndOfSession();
        return;
    case Action::Finish:
        FinishClose();
        return;
    default:
        return;
    }
}

// End of session has not ended in time: a share hangs. Nothing more is written to the history
// file and what the file worker still brings is dropped; the failure is reported as the open of
// the history file timing out, with any write that may still land and any message not sent. The
// settings as typed are saved on a thread of their own, unless start-up could not read the file
// they would replace; the window closes when they are saved, or at the last moment.
void TForm1::GiveUpEndOfSession()
{
    // End of session waiting in its second step has written its marker: only the settings hang,
    // and saving them aside tells.
    const bool historyDone =
        worker_->Running() == std::optional<int>(EndOfSession) && worker_->RunningStep() == 1;
    std::string notes = StillUnderWay();
    putBack_.clear();
    worker_->DropQueued(Send);
    for (const QString& text : putBack_)
        notes = Joined(notes, "The message \"" + text.toStdString() + "\" was not sent");
    putBack_.clear();
    worker_->Abandon();
    chat_.StopWriting();

    const chat::MainFields typed = view_->Typed();
    closeFailure_ = Joined(
        historyDone ? std::string()
                    : platform::CannotOpenFile(chat::LocalHistoryFileName(typed), platform::kErrorTimedOut).what(),
        notes);
    if (closeFailure_->empty()) closeFailure_.reset();
    const qint64 left = kCloseWithinMs - closeClock_.elapsed();
    closeLastMoment_.start(static_cast<int>(std::max<qint64>(left, kSavedAsideCheckMs)));
    if (!chat_.MaySaveSettingsAtClose(typed)) {
        OnClose(Event::SettingsSaved);
        return;
    }
    savedAside_ = ui::SaveSettingsAside(settingsAside_, typed);
    savedAsideCheck_.start();
}

// What the close reports when it gave up while the worker still had a write in hand: a message
// that may have reached the history file after all must not look unsent.
// Only the steps that write the history file count: a send's, a clear's, start session's second
// (its marker) and end of session's first.
std::string TForm1::StillUnderWay() const
{
    const std::size_t step = worker_->RunningStep();
    switch (worker_->Running().value_or(0)) {
    case Send:
        return "The message \"" + sending_.toStdString() + "\" may have been written";
    case StartSession:
        return step == 1 ? "The history file may have been written" : "";
    case Clear:
        return "The history file may have been written";
    case EndOfSession:
        return step == 0 ? "The history file may have been written" : "";
    default:
        return {};
    }
}

// The close reports what failed, in one box, and closes the window. The settings saved aside
// tell their own failure, or, when they have not been written by the last moment, that their
// file timed out.
void TForm1::FinishClose()
{
    closeTimeUp_.stop();
    closeLastMoment_.stop();
    savedAsideCheck_.stop();
    if (savedAside_.valid()) {
        std::optional<std::string> notSaved;
        if (savedAside_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            notSaved = savedAside_.get();
        else
            notSaved = platform::CannotCreateFile(settingsAside_.ProgramDir() + "QLX_Settings.dat",
                                                  platform::kErrorTimedOut)
                           .what();
        if (notSaved) {
            const std::string first = closeFailure_.value_or(std::string());
            closeFailure_ = Joined(first, *notSaved);
        }
    }
    Report(closeFailure_, Origin::Close);
    close();
}
