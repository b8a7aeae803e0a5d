#include "platform/SideLock.h"

#include "platform/Failure.h"
#include "platform/FileClient.h"
#include "platform/LockHolder.h"
#include "platform/RetryInterrupted.h"
#include "platform/SideLockParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

namespace platform {
namespace {

using namespace sidelock;

std::string Described(const struct stat& info)
{
    return std::to_string(info.st_mode & S_IFMT) + ' ' + std::to_string(info.st_size);
}

std::string Modified(const struct stat& info)
{
    return std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
}

// The holder file's bytes, up to a little more than a lock file can hold; none when it cannot be
// read as a file.
std::optional<std::string> ReadHolder(const std::string& name)
{
    const int fd = RetryInterrupted([&] {
        return ::open(HolderFile(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    });
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string text(kLongestLockFile + 1, '\0');
        std::size_t got = 0;
        for (ssize_t n;
             got < text.size() && (n = RetryInterrupted([&] {
                                       return ::read(fd, text.data() + got, text.size() - got);
                                   })) > 0;)
            got += static_cast<std::size_t>(n);
        text.resize(got);
        bytes = std::move(text);
    }
    ::close(fd);
    return bytes;
}

Seen Look(const std::string& name)
{
    Seen seen;
    struct stat info = {};
    if (::lstat(name.c_str(), &info) != 0) {
        seen.missing = errno == ENOENT;
        seen.what = seen.when = Digest("cannot look: " + std::to_string(errno));
        return seen;
    }
    std::string what = Described(info);
    if (S_ISDIR(info.st_mode)) {
        if (const std::optional<std::string> text = ReadHolder(name)) {
            // Only the bytes: a folder's size and times change as its files come and go.
            what = "lock " + *text;
            if (text->size() <= kLongestLockFile) seen.holder = ParseLockFile(*text);
        } else {
            what = "lock without a holder";
        }
    }
    seen.what = Digest(what);
    seen.when = Digest(Modified(info), seen.what);
    return seen;
}

// Makes `step` (a call that fails with -1) again while the share refuses it because someone has
// the file open (EBUSY, ETXTBSY on SMB), for a while at most. Returns what the last call did.
template <class Step>
int WhileBusy(Step step)
{
    const Clock::time_point until = Clock::now() + kSideLockStale / 15;
    for (std::chrono::milliseconds pause{1};;
         pause = std::min(pause * 2, std::chrono::milliseconds(8))) {
        const int result = RetryInterrupted(step);
        if (result == 0 || (errno != EBUSY && errno != ETXTBSY) || Clock::now() >= until)
            return result;
        std::this_thread::sleep_for(pause);
    }
}

// A lock moved aside goes: its holder file, then the folder. Anything else that stood in its place
// is removed when it is a file or a link, and otherwise left under its name aside. The name aside
// is this process's own, so a removal that SMB refused and yet does later harms nobody.
void RemoveAside(const std::string& aside)
{
    const std::string holder = HolderFile(aside);
    WhileBusy([&] { return ::unlink(holder.c_str()); });
    const Clock::time_point until = Clock::now() + kSideLockStale / 15;
    for (std::chrono::milliseconds pause{1};
         RetryInterrupted([&] { return ::rmdir(aside.c_str()); }) != 0;
         pause = std::min(pause * 2, std::chrono::milliseconds(8))) {
        if (errno == ENOTDIR) {
            WhileBusy([&] { return ::unlink(aside.c_str()); });
            return;
        }
        if ((errno != ENOTEMPTY && errno != EEXIST && errno != EBUSY) || Clock::now() >= until)
            return;
        std::this_thread::sleep_for(pause);
        ::unlink(holder.c_str());
    }
}

int MakeFolder(const std::string& name)
{
    return RetryInterrupted([&] { return ::mkdir(name.c_str(), 0777); });
}

void WriteQuietly(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = RetryInterrupted([&] { return ::write(fd, text.data(), text.size()); });
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Breaks the lock seen as `seen`; true when it is gone, by this breaker's hand or its holder's.
// One breaker wins the marker of what it saw; the others leave the lock to it. A marker whose
// breaker died goes stale like a lock.
bool Break(const std::string& name, const Seen& seen, std::chrono::milliseconds staleAfter)
{
    const std::string marker = name + ".break-" + Hex(seen.when);
    if (MakeFolder(marker) != 0) {
        if (errno == EEXIST) {
            const Seen left = Look(marker);
            if (!left.missing &&
                TheWatches().Unchanged(marker, left.when, Clock::now()) >= staleAfter) {
                ::rmdir(marker.c_str());
                TheWatches().Forget(marker);
            }
        }
        return false;
    }
    bool gone = false;
    const Seen now = Look(name);
    if (now.missing) {
        gone = true;
    } else if (now.when == seen.when) {
        const std::string aside = name + ".stale-" + NewLockToken();
        if (::rename(name.c_str(), aside.c_str()) == 0) {
            // The name may have been taken again between the look and the move: then it is put
            // back.
            if (Look(aside).what == seen.what) {
                RemoveAside(aside);
                gone = true;
            } else {
                WhileBusy([&] { return ::rename(aside.c_str(), name.c_str()); });
            }
        } else {
            gone = errno == ENOENT;
        }
    }
    WhileBusy([&] { return ::rmdir(marker.c_str()); });
    TheWatches().Forget(name);
    return gone;
}

// Whether the lock at `name` is gone or could be broken now.
bool BrokenOrGone(const std::string& name, const LockHolder& me,
                  std::chrono::milliseconds staleAfter, Clock::duration readAfter)
{
    struct stat info = {};
    if (::lstat(name.c_str(), &info) != 0) return errno == ENOENT;
    const std::uint64_t shown =
        Digest(Described(info) + ' ' + Modified(info) + ' ' + std::to_string(info.st_ino) + ' ' +
               std::to_string(info.st_ctim.tv_nsec));
    if (!TheWatches().DueForLook(name, shown, Clock::now(), readAfter, staleAfter)) return false;
    const Seen seen = Look(name);
    if (seen.missing) return true;
    const Clock::duration unchanged = TheWatches().Unchanged(name, seen.when, Clock::now());
    const bool holderGone = seen.holder && HolderGone(*seen.holder, me);
    if (!holderGone && unchanged < staleAfter) return false;
    return Break(name, seen, staleAfter);
}

// How long a lock must stand before waiters read it: on a FUSE or SMB client, where reading it
// can keep its holder from removing it (see DueForLook), a while; elsewhere not at all, so that a
// holder gone from this computer is taken over at once.
Clock::duration ReadAfter(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const int fd = RetryInterrupted(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return std::chrono::milliseconds(250);
    const FileClient client = ClientOf(fd);
    ::close(fd);
    return client == FileClient::Kernel ? Clock::duration::zero()
                                        : Clock::duration(std::chrono::milliseconds(250));
}

bool Taken(const std::string& name)
{
    struct stat info = {};
    return ::lstat(name.c_str(), &info) == 0;
}

bool FolderExists(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    struct stat info = {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// The lock is made under a name of this taking's own, its holder file written in it, and then moved
// to the lock's name: so the lock never stands without its holder (a process killed between the
// two would leave one that only goes stale), and the move is the one step every client hands to
// the server as it is, a folder that is there and not empty being no place to move another to.
// (A file created exclusively let two writers on two smbnetfs mounts in at once.)
SideLock SideLock::Take(const std::string& path, std::chrono::milliseconds wait,
                        std::chrono::milliseconds staleAfter)
{
    const Clock::time_point deadline = Clock::now() + wait;
    const std::string name = SideLockName(path);
    const LockHolder me = ThisProcessHolder();
    // Asked of the folder's file system only once a lock is found held: a send that finds none
    // pays no round trips to the server for it.
    std::optional<Clock::duration> readAfter;
    const std::string fresh = name + ".new-" + me.token;
    // Whatever happens, the made lock does not stay behind under its own name.
    struct Made {
        const std::string& fresh;
        bool moved = false;
        ~Made()
        {
            if (!moved) RemoveAside(fresh);
        }
    } made{fresh};
    std::chrono::milliseconds pause{2};
    bool folderMade = false;
    for (;;) {
        int error = 0;
        if (!folderMade) {
            if (MakeFolder(fresh) == 0) {
                folderMade = true;
                // A lock whose holder could not be written (a full disk) still excludes; it only
                // goes stale like garbage, should this process die holding it.
                const int fd = RetryInterrupted([&] {
                    return ::open(HolderFile(fresh).c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                });
                if (fd >= 0) {
                    WriteQuietly(fd, LockFileText(me));
                    ::close(fd);
                }
            } else {
                error = errno;
            }
        }
        if (folderMade) {
            TheWatches().Hold(me.token, true);
            if (RetryInterrupted([&] { return ::rename(fresh.c_str(), name.c_str()); }) == 0) {
                made.moved = true;
                return SideLock(name, me.token, staleAfter);
            }
            error = errno;
            TheWatches().Hold(me.token, false);
        }
        // The lock's name taken: by a lock (a folder with its holder in it) or anything else. An
        // SFTP server says only that the move failed (sshfs: EPERM).
        const bool held = error == EEXIST || error == ENOTEMPTY || error == ENOTDIR ||
                          error == EISDIR || error == EBUSY || error == ETXTBSY ||
                          ((error == EPERM || error == EACCES || error == EIO) && Taken(name));
        if (held) {
            if (!readAfter) readAfter = ReadAfter(name);
            if (BrokenOrGone(name, me, staleAfter, *readAfter)) continue;
        }
        // A share may report a name that another computer creates or removes at that moment as
        // missing, refused or failed (smbnetfs: EIO, ENOENT while SMB's removal waits for the
        // last open to close): tried again within the wait, and reported as what it is should it
        // last. What cannot pass (a read-only or full folder) is reported at once.
        const bool passing =
            (error == ENOENT || error == EIO || error == EACCES || error == EPERM) &&
            FolderExists(name);
        if (!held && !passing) throw OsError(error);
        const Clock::time_point now = Clock::now();
        // A refusal that lasts while the lock's name is taken is that lock's doing; so is a name
        // that stays missing in a folder that is there (a removal the server has not finished):
        // both are busy, which the window tries again, not a fault of the folder.
        if (now >= deadline) throw OsError(held || error == ENOENT || Taken(name) ? EBUSY : error);
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause + std::chrono::milliseconds(1), std::chrono::milliseconds(5));
    }
}

// A lock held past its freshness may have been broken and taken by someone else since: it is
// removed only while it still names this holding. It is moved aside first, under a name of its
// own, and removed there: on SMB a removal that someone's open holds up may be refused (smbnetfs:
// EBUSY) and yet happen when that open closes, by then perhaps to the next holder's lock, where a
// move is done or not done at once.
void SideLock::Release() noexcept
{
    if (name_.empty()) return;
    const bool ours = StillFresh() || [&] {
        const Seen seen = Look(name_);
        return seen.holder && seen.holder->token == token_;
    }();
    if (ours) {
        const std::string aside = name_ + ".done-" + token_;
        if (WhileBusy([&] { return ::rename(name_.c_str(), aside.c_str()); }) == 0)
            RemoveAside(aside);
    }
    TheWatches().Hold(token_, false);
    name_.clear();
}

}  // namespace platform
