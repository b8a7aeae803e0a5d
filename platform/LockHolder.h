#pragma once
// Who holds a side lock (SideLock.h): written into the lock file by its holder, read back by the
// instances that wait for it. On the holder's own computer a waiter can tell whether the holder's
// process still runs; from anywhere else it cannot, and only waits for the lock to go stale.
//
// A computer is its boot (the kernel's boot id) seen from one process-id namespace: two
// containers on one kernel share the boot id, but not the numbers of their processes. A process
// is its id and the moment it started (in the kernel's ticks since boot), so an id that the system
// has given to a new process since does not keep a dead holder alive. Every taking of a lock has a
// token of its own, so two takings never read the same, not even by one process.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct LockHolder {
    std::string computer;  // the host name, for the person who finds the file
    std::string boot;
    std::string pidNamespace;
    long long process = 0;
    unsigned long long started = 0;
    std::string token;
    bool operator==(const LockHolder&) const = default;
};

// The lock file's text: a line for the person who finds the file in the folder, then the holder.
// ASCII but for the host name, CR LF line breaks, as the folder's other files.
std::string LockFileText(const LockHolder& holder);
// The holder a lock file's text names; none when it is not such a text.
std::optional<LockHolder> ParseLockFile(std::string_view text);

// A fresh random token: 24 hexadecimal digits.
std::string NewLockToken();
// This process as a holder, with a fresh token.
LockHolder ThisProcessHolder();
// True only when `holder` ran on this computer and its process is gone: then nobody holds the
// lock. False when it may be alive, or ran elsewhere.
bool GoneFromThisComputer(const LockHolder& holder);

}  // namespace platform
