/*
 * Runs posted work on a second thread and hands its end, or its exception, back to the caller. The
 * order is Post, then WaitFor or a poll of DoneFd, then Collect, before the next Post. The mutex
 * guards the work, the failure and the flags in Shared, while busy_ belongs to the caller's side
 * alone.
 */
#include "cli/Worker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace cli {

// What the two threads share, kept alive by both: an abandoned thread may end after the program
// has let go of the worker.
struct Worker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> work;  // posted, not yet taken
    std::exception_ptr failure;
    bool ended = false;          // the posted work has ended
    bool stop = false;
    int doneFd = -1;
    ~Shared()
    {
        if (doneFd >= 0) close(doneFd);
    }
};

Worker::Worker() : shared_(std::make_shared<Shared>())
{
    shared_->doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared_->doneFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // Captures the shared state and not `this`, so a detached thread still has its mutex and
    // descriptor once the Worker is destroyed.
    thread_ = std::thread([shared = shared_] {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->stop || shared->work; });
            if (shared->stop) return;
            std::function<void()> work = std::move(shared->work);
            shared->work = nullptr;
            // The work runs unlocked; otherwise WaitFor could not return at its bound while the
            // work hangs.
            lock.unlock();
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                // An exception leaving the thread would end the program, so it is kept for Collect
                // to raise.
                failure = std::current_exception();
            }
            lock.lock();
            shared->failure = failure;
            shared->ended = true;
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(shared->doneFd, &one, sizeof one);
            shared->wake.notify_all();
        }
    });
}

Worker::~Worker()
{
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    thread_.join();
}

void Worker::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->work = std::move(work);
        shared_->ended = false;
        shared_->failure = nullptr;
    }
    busy_ = true;
    shared_->wake.notify_all();
}

int Worker::DoneFd() const { return shared_->doneFd; }

bool Worker::WaitFor(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->wake.wait_for(lock, bound, [&] { return shared_->ended; });
}

void Worker::Collect()
{
    std::exception_ptr failure;
    {
        std::lock_guard lock(shared_->mutex);
        std::uint64_t count = 0;
        // Sets the eventfd's counter back to 0; otherwise DoneFd would stay readable and poll
        // would report the next work as ended too early.
        [[maybe_unused]] const auto got = read(shared_->doneFd, &count, sizeof count);
        failure = shared_->failure;
        shared_->failure = nullptr;
        shared_->ended = false;
    }
    // Cleared before the failure is raised, so the worker can take new work after a failed one.
    busy_ = false;
    if (failure) std::rethrow_exception(failure);
}

void Worker::Abandon()
{
    if (thread_.joinable()) thread_.detach();
}

} // namespace cli
