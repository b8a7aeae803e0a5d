#pragma once
// The main window's file worker: the chat's file operations run here, on one thread of the
// window's own, so that a share that stops answering holds up nothing but the operation waiting
// on it. The window goes on repainting and answering meanwhile.
//
// What runs where (chat/Operation.h for the two halves of a step):
//   - the window's thread: making an operation's steps (from the fields as the user left them when
//     he acted), each step's adopt (the history text and the fields change only here), showing
//     the change, the error box;
//   - the worker thread: each step's work, one at a time, against a history text that does not
//     change meanwhile.
// Operations run one at a time, each to its end, in the order they were queued. A step's end
// comes back to the window's thread, which adopts it and then starts the next step, so nothing
// else runs on the chat in between.
//
// The two threads meet only under one std::mutex: the window hands a step's work over under it,
// and takes the step's end back under it, after the worker thread has woken it (WakeUp.h).
// No Qt object is touched on the worker thread (on Windows it only posts the wake-up, which Qt
// allows from any thread), and a step's end, its result by value and how its work ended, is seen
// whole by the window's thread (also by ThreadSanitizer, which does not see Qt's own locks).
//
// When an operation has waited about 300 ms, `showWaiting(true)` is called, and
// `showWaiting(false)` when it ends.
//
// What it does not do: decide what may run (the controller skips a tick while Busy()), report a
// failure, or give an operation up on its own: only Abandon does, when the program ends.
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chat/Operation.h"

namespace ui {

class FileWorker : public QObject {
public:
    struct Request {
        chat::OperationKind kind = chat::OperationKind::Refresh;
        // What the user typed for it (a send's message), handed back when it is dropped.
        QString typed;
        std::function<chat::Operation()> begin;  // when its turn comes: make the steps
        std::function<void()> shown;             // after each step's adopt: show the change
        // After the last step or the first failure, with that failure's message.
        std::function<void(const std::optional<std::string>& failure)> ended;
        // An operation that fails because the file is busy (platform::Failure::Busy) is begun
        // again by itself, from its first step, a moment later, until this long after its first
        // try began; only then is its failure its end. Meanwhile it stays the running operation,
        // ahead of everything queued behind it, and the window goes on showing that it waits.
        std::chrono::milliseconds busyRetry{0};
    };

    // What the running operation is doing now.
    struct Running {
        chat::OperationKind kind;
        QString typed;        // as its request had it
        bool writingHistory;  // its step now may be writing the history file
        bool historyBehind;   // none of its steps from the one now on writes the history file
    };

    // What the steps work on, held by the worker thread too: an operation still waiting on the
    // share when the window goes away finds it whole.
    class WorkedOn {
    public:
        virtual ~WorkedOn() = default;
    };

    FileWorker(std::shared_ptr<WorkedOn> keepAlive, std::function<void(bool waiting)> showWaiting);
    // An operation still waiting on the share is left to end on its own thread; its result is
    // dropped.
    ~FileWorker() override;
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    // An operation runs or waits for its turn.
    bool Busy() const { return running_ || !queue_.empty(); }
    // The running operation has waited long enough for the window to show it.
    bool ShowsWaiting() const { return waitingShown_; }
    bool HasQueued() const { return !queue_.empty(); }
    // The operation that runs now, if one does.
    std::optional<Running> RunningNow() const;
    // How many operations were queued, and how many of them have ended or were dropped (an
    // abandoned one never ends): a caller waits for the ones it asked for.
    std::uint64_t Queued() const { return queued_; }
    std::uint64_t Ended() const { return ended_; }
    // A step's work runs on the worker thread now, also one whose result will be dropped.
    bool Working() const;

    void Queue(Request request);
    // Takes the queued requests of `kind` out and returns them, in order; none of them begins.
    std::vector<Request> DropQueued(chat::OperationKind kind);
    // Drops the queued operations and the running one's result: nothing of theirs is adopted or
    // shown, and nothing starts any more.
    void Abandon();

private:
    struct Shared;
    static void Loop(const std::shared_ptr<Shared>& shared);

    void StartNext();
    void Post(const chat::Step& step);
    void Woken();
    void StepDone(const chat::StepEnd& end);
    bool TriesAgain(const std::exception_ptr& failure);
    void BeginSteps();
    void Finish(const std::optional<std::string>& failure);
    void ShowWaiting(bool waiting);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::function<void(bool)> showWaiting_;
    QTimer waitTimer_;
    QTimer againTimer_;  // the pause before a busy operation's next try
    std::chrono::steady_clock::time_point firstTry_;

    std::deque<Request> queue_;
    Request current_;
    chat::Operation operation_{};
    std::size_t step_ = 0;
    bool running_ = false;
    std::uint64_t queued_ = 0;
    std::uint64_t ended_ = 0;
    bool waitingShown_ = false;
    bool abandoned_ = false;
};

}  // namespace ui
