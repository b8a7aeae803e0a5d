#pragma once
// How the file worker's thread wakes the window's thread when a step has ended. On Linux an
// eventfd that a socket notifier of the window's thread watches; on Windows, which has no eventfd,
// a queued call to the window's thread. Either way the window's thread runs `woken` from its event
// loop, never inside the worker's call.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace ui {

class WakeUp {
public:
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    // On the window's thread: from now on each Ring runs `woken` on `receiver`'s thread.
    void Watch(QObject& receiver, std::function<void()> woken);
    // On the window's thread, before `receiver` goes: rings no longer reach it.
    void Unwatch();
    // From the worker thread: a step has ended.
    void Ring();
    // On the window's thread, in `woken`: the ring is taken, so that the next one wakes again.
    void Take();

private:
    struct Watcher;
    std::mutex mutex_;  // between Ring and Unwatch
    std::unique_ptr<Watcher> watcher_;
    int fd_ = -1;  // Linux: the eventfd
};

}  // namespace ui
