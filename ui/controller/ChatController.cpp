#include "ui/controller/ChatController.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <vector>

#include "chat/BusyRetry.h"
#include "chat/TypedFolder.h"
#include "platform/FileFailures.h"
#include "ui/filework/FileWorker.h"
#include "ui/filework/SettingsAside.h"

namespace ui {

namespace {

using Event = CloseProtocol::Event;
using Action = CloseProtocol::Action;
using chat::OperationKind;

using chat::kBusySendRetry;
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

}  // namespace

// What the operations work on; the file worker holds it too, for a step still waiting on the
// share when the window has gone.
struct ChatController::State : FileWorker::WorkedOn {
    State(settings::Settings settingsFile, chat::Chat::StampSource stamps)
        : settings(std::move(settingsFile)), chat(fields, settings, std::move(stamps))
    {
    }
    settings::Settings settings;
    chat::MainFields fields;
    chat::Chat chat;
};

ChatController::ChatController(settings::Settings settings, chat::Chat::StampSource stamps,
                               Window& window)
    : window_(window), state_(std::make_shared<State>(settings, std::move(stamps))),
      settingsAside_(std::move(settings)),
      worker_(std::make_unique<FileWorker>(state_,
                                           [this](bool waiting) { window_.ShowWaiting(waiting); }))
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
}

ChatController::~ChatController() = default;

const chat::MainFields& ChatController::Fields() const { return state_->fields; }
const std::string& ChatController::History() const { return state_->chat.History(); }

// Start-up, before the window is shown: its first-run message and its error box come before the
// window. A settings file that does not answer in time leaves the defaults and is reported as an
// open that timed out; the load goes on on its own thread, and its result is dropped.
void ChatController::StartUp()
{
    std::optional<std::string> failure;
    try {
        const std::optional<chat::LoadedSettings> loaded =
            LoadSettingsWithin(settingsAside_, state_->fields, kSettingsWait);
        if (loaded)
            state_->chat.StartUp(*loaded, [this] { window_.ShowFirstRunMessage(); });
        else
            state_->chat.StartUpUnanswered(settingsAside_.ProgramDir() + "QLX_Settings.dat");
    } catch (const std::exception& error) {
        failure = error.what();
    }
    window_.ShowAll(state_->fields, state_->chat.History());
    Report(failure, Origin::User);
}

// Every Enter (and every click on "послать") is a message: the input line's text is taken now and
// the line is free for the next one. Each is sent as it stood at its Enter. One that finds the
// file busy stays first in line and is tried again (kBusySendRetry).
void ChatController::Send()
{
    if (close_.Closing()) return;
    const chat::MainFields typed = window_.Typed();
    const QString message = window_.TakeMessage();
    Queue(&chat::Chat::SendSteps, OperationKind::Send, Origin::User, typed, message);
}

void ChatController::StartSession()
{
    Run(&chat::Chat::StartSessionSteps, OperationKind::StartSession, Origin::User);
}

void ChatController::Clear() { Run(&chat::Chat::ClearSteps, OperationKind::Clear, Origin::User); }

void ChatController::Tick()
{
    Run(&chat::Chat::RefreshSteps, OperationKind::Refresh, Origin::Tick);
}

void ChatController::EndSession()
{
    Run(&chat::Chat::EndSessionSteps, OperationKind::EndSession, Origin::Close);
}

// Every operation but the send, on the fields as they stand now.
void ChatController::Run(chat::Operation (chat::Chat::*steps)(), OperationKind kind, Origin origin)
{
    if (close_.Closing() && origin != Origin::Close) return;
    if (origin == Origin::Tick && worker_->Busy()) return;
    if (origin == Origin::User && (worker_->ShowsWaiting() || worker_->HasQueued())) return;
    Queue(steps, kind, origin, window_.Typed());
}

// When its turn comes, the operation's steps are made from the fields it was given; their file
// work runs on the file worker, and what each step changed is shown as soon as it is taken in. A
// failure is reported last, when the window already shows the state it left.
void ChatController::Queue(chat::Operation (chat::Chat::*steps)(), OperationKind kind,
                           Origin origin, const chat::MainFields& typed, const QString& message)
{
    auto mark = std::make_shared<chat::HistoryMark>();
    State& state = *state_;
    worker_->Queue({
        kind,
        message,
        [&state, steps, mark, typed] {
            const chat::TimerState timer = state.fields.Timer1;
            state.fields = typed;
            state.fields.Timer1 = timer;
            *mark = state.chat.Mark();
            return std::invoke(steps, state.chat);
        },
        [this, &state, origin, mark] {
            const chat::HistoryChange change = state.chat.ChangeSince(*mark);
            *mark = state.chat.Mark();
            window_.ShowChanges(state.fields, state.chat.History(), change, origin == Origin::Tick);
        },
        [this, &state, origin, kind, message](const std::optional<std::string>& failure) {
            if (origin == Origin::Close) {
                closeFailure_ = failure;
                OnClose(Event::EndOfSessionEnded);
                return;
            }
            if (kind == OperationKind::Send && failure) PutBack(message);
            Report(failure, origin);
            // The chat's warning comes once per run, in a box of its own, when no box is open.
            if (boxesOpen_ == 0) Report(state.chat.TakeWarning(), Origin::User);
        },
        kind == OperationKind::Send ? kBusySendRetry : std::chrono::milliseconds(0),
    });
}

// A send that failed puts its text back, with the texts of the sends queued behind it (which
// would otherwise land before it), in front of what was typed since: nothing typed is lost, and
// the user sends them again when the share answers.
void ChatController::PutBack(const QString& failedText)
{
    QStringList texts{failedText};
    for (const FileWorker::Request& dropped : worker_->DropQueued(OperationKind::Send))
        texts.append(dropped.typed);
    window_.PutBack(texts.join(QLatin1Char(' ')));
}

// The box waits in an event loop of its own, where refresh ticks go on. A refresh that fails while
// a box is open adds no box on top of it, and one that fails as the last reported tick did adds
// none at all: one box per failure, not per tick, until a tick succeeds or fails otherwise. A
// close that came meanwhile goes on when the last box has closed.
void ChatController::Report(const std::optional<std::string>& failure, Origin origin)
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
    ShowBox(*failure);
    if (boxesOpen_ == 0) OnClose(Event::BoxClosed);
}

void ChatController::ShowBox(const std::string& message)
{
    ++boxesOpen_;
    window_.ShowErrorBox(message);
    --boxesOpen_;
}

// Closing the window, however it is asked for, runs end of session once, behind the operation
// that may be running; the window closes when the protocol says so.
ChatController::CloseAnswer ChatController::CloseAsked()
{
    switch (close_.On(Event::CloseAsked, boxesOpen_ > 0)) {
    case Action::Accept: return CloseAnswer::Close;
    case Action::StartEndOfSession:
        closeClock_.start();
        closeTimeUp_.start(kEndOfSessionWaitMs);
        return CloseAnswer::EndSession;
    default: return CloseAnswer::Wait;
    }
}

// The program then ends without end of session, so the closing that Qt does on the way adds no
// marker.
void ChatController::SystemQuit()
{
    if (close_.Now() != CloseProtocol::State::Closed) OnClose(Event::SystemQuit);
}

void ChatController::OnClose(Event event)
{
    for (;;) {
        switch (close_.On(event, boxesOpen_ > 0)) {
        case Action::GiveUp:
            if (GiveUpEndOfSession()) return;
            event = Event::SettingsSaved;  // there are none to save
            continue;
        case Action::Finish: FinishClose(); return;
        default: return;
        }
    }
}

// End of session has not ended in time: a share hangs. Nothing more is written to the history
// file and what the file worker still brings is dropped; the failure is reported as the open of
// the history file timing out, with any write that may still land and any message not sent. The
// settings as typed are saved on a thread of their own, unless start-up could not read the file
// they would replace; the window closes when they are saved, or at the last moment. Returns
// whether they are being saved.
bool ChatController::GiveUpEndOfSession()
{
    // End of session past its marker has written it: only the settings hang, and saving them
    // aside tells.
    const std::optional<FileWorker::Running> running = worker_->RunningNow();
    const bool historyDone =
        running && running->kind == OperationKind::EndSession && running->historyBehind;
    std::string notes = StillUnderWay();
    for (const FileWorker::Request& dropped : worker_->DropQueued(OperationKind::Send))
        notes = Joined(notes, "The message \"" + dropped.typed.toStdString() + "\" was not sent");
    worker_->Abandon();
    state_->chat.StopWriting();

    const chat::MainFields typed = window_.Typed();
    closeFailure_ = Joined(historyDone ? std::string()
                                       : platform::CannotOpenFile(chat::LocalHistoryFileName(typed),
                                                                  platform::kErrorTimedOut)
                                             .what(),
                           notes);
    if (closeFailure_->empty()) closeFailure_.reset();
    const qint64 left = kCloseWithinMs - closeClock_.elapsed();
    closeLastMoment_.start(static_cast<int>(std::max<qint64>(left, kSavedAsideCheckMs)));
    if (!state_->chat.MaySaveSettingsAtClose(typed)) return false;
    savedAside_ = SaveSettingsAside(settingsAside_, typed);
    savedAsideCheck_.start();
    return true;
}

// What the close reports when it gave up while the worker still had a write in hand: a message
// that may have reached the history file after all must not look unsent.
std::string ChatController::StillUnderWay() const
{
    const std::optional<FileWorker::Running> running = worker_->RunningNow();
    if (!running || !running->writingHistory) return {};
    if (running->kind == OperationKind::Send)
        return "The message \"" + running->typed.toStdString() + "\" may have been written";
    return "The history file may have been written";
}

// The close reports what failed, in one box, and closes the window. The settings saved aside
// tell their own failure, or, when they have not been written by the last moment, that their
// file timed out.
void ChatController::FinishClose()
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
        if (notSaved) closeFailure_ = Joined(closeFailure_.value_or(std::string()), *notSaved);
    }
    if (closeFailure_) ShowBox(*closeFailure_);
    window_.CloseNow();
}

}  // namespace ui
