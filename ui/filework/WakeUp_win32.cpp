#include "ui/filework/WakeUp.h"

#include <QMetaObject>

namespace ui {

struct WakeUp::Watcher {
    QObject* receiver;
    std::function<void()> woken;
};

WakeUp::WakeUp() = default;
WakeUp::~WakeUp() = default;

void WakeUp::Watch(QObject& receiver, std::function<void()> woken)
{
    const std::lock_guard lock(mutex_);
    watcher_.reset(new Watcher{&receiver, std::move(woken)});
}

// Under the lock, so that no ring is under way once the receiver's owner goes on to destroy it;
// a call already queued is dropped with the receiver.
void WakeUp::Unwatch()
{
    const std::lock_guard lock(mutex_);
    watcher_.reset();
}

void WakeUp::Ring()
{
    const std::lock_guard lock(mutex_);
    if (watcher_)
        QMetaObject::invokeMethod(watcher_->receiver, watcher_->woken, Qt::QueuedConnection);
}

void WakeUp::Take() {}

}  // namespace ui
