#include "platform/LockWait.h"

#include "platform/FileClient.h"
#include "platform/RetryInterrupted.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A real-time signal that nothing else in the program uses; its handler does nothing, and it
// restarts nothing, so the wait it interrupts returns EINTR.
int WakeSignal() { return SIGRTMIN + 4; }

void Wake(int) {}

bool InstallWake()
{
    static const bool installed = [] {
        struct sigaction action = {};
        action.sa_handler = Wake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        return sigaction(WakeSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

timespec ToTimespec(Clock::duration duration)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// Whether a signal ends a waiting lock call on the file's file system. It does where the kernel
// keeps the locks, and on NFS clients. A FUSE file system that keeps its own locks is sent the
// wait and may never give it up (libfuse does not without its "intr" option); the kernel's SMB
// client sends it to the server as a blocking lock, which no signal takes back there.
bool KernelWaitEnds(int fd) { return ClientOf(fd) == FileClient::Kernel; }

// Takes the lock if it is free: 0, or the errno of the refusal (EAGAIN or EACCES: held).
int TryLock(int fd, struct flock& lock)
{
    return RetryInterrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) == 0 ? 0 : errno;
}

// The locks cover every byte a file can hold, however it grows.
constexpr off_t kWholeFile = off_t{1} << 62;

// Where the kernel's wait cannot be bounded: look again every few milliseconds.
int PollBefore(int fd, struct flock& lock, Clock::time_point deadline)
{
    std::chrono::milliseconds pause{2};
    for (;;) {
        const int error = TryLock(fd, lock);
        if (error == 0) return 0;
        if (error != EAGAIN && error != EACCES) return error;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return EBUSY;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause + std::chrono::milliseconds(1), std::chrono::milliseconds(5));
    }
}

// Waits for `lock` until `deadline`: in the kernel's queue, or by looking again.
int WaitBefore(int fd, struct flock& lock, Clock::time_point deadline)
{
    if (!KernelWaitEnds(fd) || !InstallWake()) return PollBefore(fd, lock, deadline);

    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event.sigev_notify_thread_id = static_cast<pid_t>(::gettid());
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return PollBefore(fd, lock, deadline);
    sigset_t wake, before;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    pthread_sigmask(SIG_UNBLOCK, &wake, &before);

    // The timer goes off at the deadline and then every millisecond: a shot that comes just
    // before the wait begins is followed by another, so the wait never outlives the deadline by
    // more than that.
    itimerspec timing = {};
    timing.it_value =
        ToTimespec(std::max<Clock::duration>(deadline - Clock::now(), std::chrono::nanoseconds(1)));
    timing.it_interval = ToTimespec(std::chrono::milliseconds(1));
    int result = 0;
    if (timer_settime(timer, 0, &timing, nullptr) != 0) {
        result = PollBefore(fd, lock, deadline);
    } else {
        for (;;) {
            if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0) break;
            if (errno != EINTR) {
                result = errno;
                break;
            }
            if (Clock::now() >= deadline) {
                result = EBUSY;
                break;
            }
        }
    }
    timer_delete(timer);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result;
}

}  // namespace

int LockBefore(int fd, short type, Clock::time_point deadline)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = kWholeFile;

    // Most opens find the file free: no timer for them.
    if (const int error = TryLock(fd, lock); error == 0 || (error != EAGAIN && error != EACCES))
        return error;
    if (Clock::now() >= deadline) return EBUSY;
    return WaitBefore(fd, lock, deadline);
}

int LockBeforeEvenIfHung(int fd, short type, Clock::time_point deadline)
{
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<int> result;
    };
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    const auto call = std::make_shared<Call>();
    try {
        std::thread([call, copy, type, deadline] {
            const int result = LockBefore(copy, type, deadline);
            {
                std::lock_guard guard(call->mutex);
                call->result = result;
            }
            call->done.notify_all();
            ::close(copy);
        }).detach();
    } catch (const std::system_error&) {
        ::close(copy);
        return LockBefore(fd, type, deadline);  // no thread to be had: wait here
    }
    // The call keeps its own bound; a little more is given for it to report before it counts as
    // hung.
    std::unique_lock guard(call->mutex);
    call->done.wait_until(guard, deadline + std::chrono::milliseconds(50),
                          [&] { return call->result.has_value(); });
    return call->result.value_or(EBUSY);
}

}  // namespace platform
