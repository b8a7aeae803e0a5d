#pragma once
// Waiting for an open-file-description lock over a whole file, for a bounded time.
//
// The wait is the kernel's own: the waiter sleeps in the lock's queue and is woken the moment the
// lock is released, instead of looking again every few milliseconds. That keeps the waiting fair:
// a writer that holds the lock while the file system confirms its write (milliseconds on a disk,
// longer on a share) and then takes it again for its next line would otherwise win nearly every
// time against those that only look now and then. The bound is kept by a timer of the waiting
// thread's own that interrupts the wait (a real-time signal whose handler does nothing). On a FUSE
// file system, which may not let a waiting lock call be interrupted, it looks every few
// milliseconds instead.
//
// Refresh ticks take no lock (LockedFile::OpenForTick), so readers never keep a writer waiting
// however many computers tick: what a writer waits for here is another writer, or the one read
// that a session's start makes.
#include <chrono>

namespace platform {

// Takes a lock of `type` (F_RDLCK or F_WRLCK) over every byte `fd` can hold, waiting while
// someone else holds a conflicting one until `deadline`. Returns 0, EBUSY when the deadline came
// first, or the errno of the failure (ENOLCK: the file system keeps no locks).
int LockBefore(int fd, short type, std::chrono::steady_clock::time_point deadline);

// As LockBefore, but returns EBUSY by `deadline` even when the file system never answers the lock
// call (an NFS lock service that waits for a status monitor that is gone): the call goes on on a
// thread of its own, holding a second descriptor of the same open file, and whatever it gets
// later is let go with that descriptor once the caller has closed its own.
int LockBeforeEvenIfHung(int fd, short type, std::chrono::steady_clock::time_point deadline);

}  // namespace platform
