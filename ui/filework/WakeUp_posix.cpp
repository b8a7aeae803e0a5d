/*
 * Ring adds one to the eventfd's counter, which makes it readable, so the notifier runs `woken`
 * from the event loop, and Take reads the counter back to zero. Rings that come before a Take fold
 * into one wake-up.
 */
#include "ui/filework/WakeUp.h"

#include <QSocketNotifier>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ui {

struct WakeUp::Watcher {
    explicit Watcher(int fd) : notifier(fd, QSocketNotifier::Read) {}
    QSocketNotifier notifier;
};

WakeUp::WakeUp() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The eventfd is closed when the last of the two threads lets it go.
WakeUp::~WakeUp()
{
    if (fd_ >= 0) close(fd_);
}

void WakeUp::Watch(QObject& receiver, std::function<void()> woken)
{
    watcher_ = std::make_unique<Watcher>(fd_);
    QObject::connect(&watcher_->notifier, &QSocketNotifier::activated, &receiver,
                     [woken = std::move(woken)] { woken(); });
}

// No lock is needed here, since Ring touches only the descriptor and never the watcher.
void WakeUp::Unwatch() { watcher_.reset(); }

void WakeUp::Ring()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void WakeUp::Take()
{
    std::uint64_t count = 0;
    // Unread, the descriptor would stay readable and the notifier would fire again and again.
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}

}  // namespace ui
