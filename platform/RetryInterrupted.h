#pragma once
// A system call that a signal interrupts (EINTR) has done nothing yet and is simply made again.
// Our own wake signal (LockWait) and those of a debugger or profiler must not turn into failures.
#include <unistd.h>

#include <cerrno>

namespace platform {

// Makes `call` (a system call that returns -1 and sets errno when it fails) until it returns
// anything else or fails for another reason than a signal; returns what the last call returned,
// with errno as that call left it.
template <class Call>
auto RetryInterrupted(Call call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// Closes `fd` and tells whether the close succeeded. A close that a signal interrupts is never
// made again: Linux has let go of the descriptor all the same, and its number may already name
// another thread's file; only what it could not write is a failure.
inline bool Closed(int fd) { return ::close(fd) == 0 || errno == EINTR; }

}  // namespace platform
