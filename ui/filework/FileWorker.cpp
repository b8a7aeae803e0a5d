#include "ui/filework/FileWorker.h"

#include <condition_variable>
#include <mutex>

#include "ui/filework/WakeUp.h"

#include "platform/Failure.h"

namespace ui {

namespace {

constexpr int kWaitShownAfterMs = 300;
// Between the tries of a busy operation: each try has waited its own while for the file already.
constexpr int kBusyPauseMs = 100;

bool IsBusy(const std::exception_ptr& failure)
{
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::Failure& error) {
        return error.Busy();
    } catch (...) {
        return false;
    }
}

std::optional<std::string> MessageOf(const std::exception_ptr& failure)
{
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown failure";
    }
}

} // namespace

// What the window's thread and the worker thread share, only under `mutex`. The worker thread
// holds it too, so it outlives a window that went away while a step was still waiting on the
// share.
struct FileWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> work;     // the step to run next
    bool working = false;           // a step runs now
    bool done = false;              // a step has ended and waits to be taken back
    std::exception_ptr failure;     // how it ended
    bool stop = false;
    WakeUp wakeUp;                  // rung when a step has ended
    std::shared_ptr<void> keepAlive;
};

// The worker thread: runs one step's work at a time, leaves its end under the lock, and wakes the
// window's thread.
void FileWorker::Loop(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stop || shared->work; });
        if (shared->stop) return;
        std::function<void()> work = std::move(shared->work);
        shared->work = nullptr;
        shared->working = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        work = nullptr;
        lock.lock();
        shared->working = false;
        shared->done = true;
        shared->failure = std::move(failure);
        shared->wakeUp.Ring();
    }
}

FileWorker::FileWorker(std::shared_ptr<void> keepAlive, std::function<void(bool)> showWaiting)
    : shared_(std::make_shared<Shared>()), showWaiting_(std::move(showWaiting))
{
    shared_->keepAlive = std::move(keepAlive);
    shared_->wakeUp.Watch(*this, [this] { Woken(); });
    waitTimer_.setSingleShot(true);
    waitTimer_.setInterval(kWaitShownAfterMs);
    connect(&waitTimer_, &QTimer::timeout, this, [this] { ShowWaiting(true); });
    againTimer_.setSingleShot(true);
    againTimer_.setInterval(kBusyPauseMs);
    connect(&againTimer_, &QTimer::timeout, this, [this] {
        if (running_ && !abandoned_) BeginSteps();
    });
    thread_ = std::thread([shared = shared_] { Loop(shared); });
}

FileWorker::~FileWorker()
{
    shared_->wakeUp.Unwatch();
    bool working;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->work = nullptr;
        working = shared_->working;
    }
    shared_->wake.notify_all();
    if (working)
        thread_.detach();  // it ends when its step does, and touches nothing of the window's
    else
        thread_.join();
}

bool FileWorker::Working() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->working || shared_->work;
}

void FileWorker::Queue(Request request)
{
    if (abandoned_) return;
    ++queued_;
    queue_.push_back(std::move(request));
    StartNext();
}

void FileWorker::DropQueued(int kind)
{
    std::deque<Request> kept;
    std::deque<Request> dropped;
    for (Request& request : queue_)
        (request.kind == kind ? dropped : kept).push_back(std::move(request));
    queue_ = std::move(kept);
    for (const Request& request : dropped) {
        ++ended_;
        if (request.dropped) request.dropped();
    }
}

void FileWorker::Abandon()
{
    abandoned_ = true;
    againTimer_.stop();
    queue_.clear();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->work = nullptr;  // a step handed over but not begun does not begin
    }
    ShowWaiting(false);
}

void FileWorker::StartNext()
{
    if (running_ || queue_.empty() || abandoned_) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    firstTry_ = std::chrono::steady_clock::now();
    waitTimer_.start();
    BeginSteps();
}

void FileWorker::BeginSteps()
{
    steps_ = current_.begin();
    step_ = 0;
    if (steps_.empty()) {
        Finish(std::nullopt);
        return;
    }
    Post(steps_[0].work);
}

// A busy file is the other instances' moment, not the user's failure: the operation waits its
// turn again, within the bound its request gives.
bool FileWorker::TriesAgain(const std::exception_ptr& failure)
{
    if (current_.busyRetry.count() <= 0 || !IsBusy(failure)) return false;
    if (std::chrono::steady_clock::now() - firstTry_ >= current_.busyRetry) return false;
    steps_.clear();
    againTimer_.start();
    return true;
}

void FileWorker::Post(const std::function<void()>& work)
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->work = work;
    }
    shared_->wake.notify_one();
}

// On the window's thread, woken by the worker thread: the step's end is taken under the lock.
void FileWorker::Woken()
{
    shared_->wakeUp.Take();
    std::exception_ptr failure;
    {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->done) return;
        shared_->done = false;
        failure = std::move(shared_->failure);
        shared_->failure = nullptr;
    }
    StepDone(std::move(failure));
}

// On the window's thread: the step's result is taken in and shown before the next step starts.
void FileWorker::StepDone(std::exception_ptr workFailure)
{
    if (abandoned_ || !running_) return;
    const chat::Step& step = steps_[step_++];
    std::optional<std::string> failure = MessageOf(workFailure);
    std::exception_ptr first = workFailure;
    if (step.adopt) {
        try {
            step.adopt(!workFailure);
        } catch (...) {
            if (!failure) {
                first = std::current_exception();
                failure = MessageOf(first);
            }
        }
    }
    current_.shown();
    if (failure && TriesAgain(first)) return;
    if (failure || step_ == steps_.size()) {
        Finish(failure);
        return;
    }
    Post(steps_[step_].work);
}

// The operation is over before its failure is reported: the error box waits in an event loop of
// its own, where ticks go on and may run refreshes of their own.
void FileWorker::Finish(const std::optional<std::string>& failure)
{
    const Request ended = std::move(current_);
    current_ = {};
    steps_.clear();
    running_ = false;
    ++ended_;
    ShowWaiting(false);
    ended.ended(failure);
    StartNext();
}

void FileWorker::ShowWaiting(bool waiting)
{
    if (!waiting) waitTimer_.stop();
    if (waiting == waitingShown_) return;
    waitingShown_ = waiting;
    if (showWaiting_) showWaiting_(waiting);
}

} // namespace ui
