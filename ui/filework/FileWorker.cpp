#include "ui/filework/FileWorker.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

#include "ui/filework/WakeUp.h"

#include "chat/BusyRetry.h"
#include "platform/Failure.h"

namespace ui {

namespace {

constexpr int kWaitShownAfterMs = 300;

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

}  // namespace

// What the window's thread and the worker thread share, only under `mutex`. The worker thread
// holds it too, so it outlives a window that went away while a step was still waiting on the
// share.
struct FileWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<chat::Step> step;    // the step to run next
    bool working = false;              // a step runs now
    std::optional<chat::StepEnd> end;  // how the last one ended, until it is taken back
    bool stop = false;
    WakeUp wakeUp;  // rung when a step has ended
    std::shared_ptr<WorkedOn> keepAlive;
};

// The worker thread: runs one step's work at a time, leaves its end under the lock, and wakes the
// window's thread.
void FileWorker::Loop(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stop || shared->step; });
        if (shared->stop) return;
        std::optional<chat::Step> step = std::exchange(shared->step, std::nullopt);
        shared->working = true;
        lock.unlock();
        std::optional<chat::StepEnd> end = step->Work();
        step.reset();
        lock.lock();
        shared->working = false;
        shared->end = std::move(end);
        shared->wakeUp.Ring();
    }
}

FileWorker::FileWorker(std::shared_ptr<WorkedOn> keepAlive, std::function<void(bool)> showWaiting)
    : shared_(std::make_shared<Shared>()), showWaiting_(std::move(showWaiting))
{
    shared_->keepAlive = std::move(keepAlive);
    shared_->wakeUp.Watch(*this, [this] { Woken(); });
    waitTimer_.setSingleShot(true);
    waitTimer_.setInterval(kWaitShownAfterMs);
    connect(&waitTimer_, &QTimer::timeout, this, [this] { ShowWaiting(true); });
    againTimer_.setSingleShot(true);
    againTimer_.setInterval(chat::kBusyPause);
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
        shared_->step.reset();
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
    return shared_->working || shared_->step;
}

std::optional<FileWorker::Running> FileWorker::RunningNow() const
{
    if (!running_) return std::nullopt;
    const std::vector<chat::Step>& steps = operation_.steps;
    const auto now = steps.begin() + static_cast<std::ptrdiff_t>(std::min(step_, steps.size()));
    const auto writes = [](const chat::Step& step) { return step.WritesHistory(); };
    return Running{current_.kind, current_.typed, now != steps.end() && now->WritesHistory(),
                   std::none_of(now, steps.end(), writes)};
}

void FileWorker::Queue(Request request)
{
    if (abandoned_) return;
    ++queued_;
    queue_.push_back(std::move(request));
    StartNext();
}

std::vector<FileWorker::Request> FileWorker::DropQueued(chat::OperationKind kind)
{
    std::deque<Request> kept;
    std::vector<Request> dropped;
    for (Request& request : queue_) {
        if (request.kind == kind)
            dropped.push_back(std::move(request));
        else
            kept.push_back(std::move(request));
    }
    queue_ = std::move(kept);
    ended_ += dropped.size();
    return dropped;
}

void FileWorker::Abandon()
{
    abandoned_ = true;
    againTimer_.stop();
    queue_.clear();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->step.reset();  // a step handed over but not begun does not begin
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
    operation_ = current_.begin();
    step_ = 0;
    if (operation_.steps.empty()) {
        Finish(std::nullopt);
        return;
    }
    Post(operation_.steps[0]);
}

// A busy file is the other instances' moment, not the user's failure: the operation waits its
// turn again, within the bound its request gives.
bool FileWorker::TriesAgain(const std::exception_ptr& failure)
{
    if (current_.busyRetry.count() <= 0 || !IsBusy(failure)) return false;
    if (std::chrono::steady_clock::now() - firstTry_ >= current_.busyRetry) return false;
    step_ = 0;  // the next try begins from the first step
    againTimer_.start();
    return true;
}

void FileWorker::Post(const chat::Step& step)
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->step = step;
    }
    shared_->wake.notify_one();
}

// On the window's thread, woken by the worker thread: the step's end is taken under the lock.
void FileWorker::Woken()
{
    shared_->wakeUp.Take();
    std::optional<chat::StepEnd> end;
    {
        const std::lock_guard lock(shared_->mutex);
        end = std::exchange(shared_->end, std::nullopt);
    }
    if (end) StepDone(*end);
}

// On the window's thread: the step's result is taken in and shown before the next step starts.
void FileWorker::StepDone(const chat::StepEnd& end)
{
    if (abandoned_ || !running_) return;
    ++step_;
    const std::exception_ptr failure = end.Adopt();
    current_.shown();
    if (failure && TriesAgain(failure)) return;
    if (failure || step_ == operation_.steps.size()) {
        Finish(MessageOf(failure));
        return;
    }
    Post(operation_.steps[step_]);
}

// The operation is over before its failure is reported: the error box waits in an event loop of
// its own, where ticks go on and may run refreshes of their own.
void FileWorker::Finish(const std::optional<std::string>& failure)
{
    const Request ended = std::move(current_);
    current_ = {};
    operation_.steps.clear();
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

}  // namespace ui
