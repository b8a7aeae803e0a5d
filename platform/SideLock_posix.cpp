#include "platform/SideLock.h"

#include "platform/Failure.h"
#include "platform/FileClient.h"
#include "platform/LockHolder.h"
#include "platform/RetryInterrupted.h"
#include "platform/SideLockParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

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
    // A lock that has not stood long enough to be read needs no look at its name either: a try
    // that failed to move a lock in already said it is held.
    if (!TheWatches().WorthAsking(name, Clock::now(), readAfter)) return false;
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
Clock::duration AskReadAfter(const std::string& folder)
{
    const int fd = RetryInterrupted(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return std::chrono::milliseconds(250);
    const FileClient client = ClientOf(fd);
    ::close(fd);
    return client == FileClient::Kernel ? Clock::duration::zero()
                                        : Clock::duration(std::chrono::milliseconds(250));
}

// Asked once per folder in a process's life: on a share the question costs round trips, and the
// waiter who asks it is the one that waits for a busy lock.
Clock::duration ReadAfter(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, Clock::duration> known;
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    {
        const std::lock_guard guard(mutex);
        if (const auto at = known.find(folder); at != known.end()) return at->second;
    }
    const Clock::duration readAfter = AskReadAfter(folder);
    const std::lock_guard guard(mutex);
    known.emplace(folder, readAfter);
    return readAfter;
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

std::string FolderOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "./" : name.substr(0, slash + 1);
}

// This process's spares: folders of its takings that are over, each under a name of its own,
// kept for the lock's next taking, with the length of the holder file written in each. A child
// made by fork() starts without any: its parent's are its parent's, and two processes moving one
// folder in would each find the other's holder in it.
class Spares {
public:
    struct Spare {
        std::string folder;
        std::size_t written = 0;
    };
    std::optional<Spare> Take(const std::string& name)
    {
        std::lock_guard guard(mutex_);
        Mine();
        const auto at = spares_.find(name);
        if (at == spares_.end()) return std::nullopt;
        Spare spare{at->second, written_[at->second]};
        spares_.erase(at);
        return spare;
    }
    void Give(const std::string& name, const Spare& spare)
    {
        std::lock_guard guard(mutex_);
        Mine();
        spares_.emplace(name, spare.folder);
        written_[spare.folder] = spare.written;
    }
    // A spare that is in the lock's place, to be given back by its release.
    void Lend(const Spare& spare)
    {
        std::lock_guard guard(mutex_);
        Mine();
        written_[spare.folder] = spare.written;
    }
    void GiveBack(const std::string& name, const std::string& folder)
    {
        std::lock_guard guard(mutex_);
        Mine();
        if (written_.contains(folder)) spares_.emplace(name, folder);
    }
    void Lost(const std::string& folder)
    {
        std::lock_guard guard(mutex_);
        written_.erase(folder);
    }
    std::vector<std::string> TakeAll()
    {
        std::lock_guard guard(mutex_);
        Mine();
        std::vector<std::string> folders;
        for (const auto& [name, folder] : spares_) {
            folders.push_back(folder);
            written_.erase(folder);
        }
        spares_.clear();
        return folders;
    }
    // Whether the holder of a spare of `name` is written over only after truncating it: GVfs
    // refuses to open an existing file for writing otherwise (EOPNOTSUPP).
    bool Truncates(const std::string& name)
    {
        std::lock_guard guard(mutex_);
        return truncating_.contains(name);
    }
    void MustTruncate(const std::string& name)
    {
        std::lock_guard guard(mutex_);
        truncating_.insert(name);
    }
    // True at the first taking of `name` in this process.
    bool First(const std::string& name)
    {
        std::lock_guard guard(mutex_);
        Mine();
        return looked_.insert(name).second;
    }

private:
    void Mine()
    {
        if (owner_ == ::getpid()) return;
        owner_ = ::getpid();
        spares_.clear();
        written_.clear();
        looked_.clear();
    }
    std::mutex mutex_;
    pid_t owner_ = ::getpid();
    std::multimap<std::string, std::string> spares_;
    std::map<std::string, std::size_t> written_;
    std::set<std::string> looked_;
    std::set<std::string> truncating_;
};

Spares& TheSpares()
{
    // Never destroyed: a file worker that the window left behind may still release a lock while
    // the process ends.
    static Spares* const spares = [] {
        auto* made = new Spares;
        std::atexit([] { SideLock::RemoveSpares(); });
        return made;
    }();
    return *spares;
}

// What writing a holder over a spare's found.
enum class Rewritten { Done, NotOurs, Refused };

// Writes `text` over the holder file of a spare of the lock `name`.
Rewritten Rewrite(const std::string& name, Spares::Spare& spare, const std::string& text)
{
    // Not truncated first where the file system allows: a holder of the same length (the usual
    // case, only the token differs) is one write.
    const auto open = [&](int truncate) {
        return RetryInterrupted([&] {
            return ::open(HolderFile(spare.folder).c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | truncate, 0666);
        });
    };
    bool truncates = TheSpares().Truncates(name);
    int fd = open(truncates ? O_TRUNC : 0);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EINVAL) && !truncates) {
        truncates = true;
        fd = open(O_TRUNC);
        if (fd >= 0) TheSpares().MustTruncate(name);
    }
    if (fd < 0)
        // Removed, or something else put in its place (a file, a link): someone else's now.
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Rewritten::NotOurs
                                                                     : Rewritten::Refused;
    WriteQuietly(fd, text);
    if (!truncates && spare.written != text.size())
        RetryInterrupted([&] { return ::ftruncate(fd, static_cast<off_t>(text.size())); });
    ::close(fd);
    spare.written = text.size();
    return Rewritten::Done;
}

// The folder a taking whose holder file reads `text` moves in: one of this process's spares with
// the holder written over, or a new one. Returns 0, or why no folder could be made.
int Prepare(const std::string& name, const std::string& text, Spares::Spare& spare)
{
    while (std::optional<Spares::Spare> kept = TheSpares().Take(name)) {
        const Rewritten rewritten = Rewrite(name, *kept, text);
        if (rewritten == Rewritten::Done) {
            spare = std::move(*kept);
            return 0;
        }
        TheSpares().Lost(kept->folder);
        // Still this process's folder, but of no use: it goes, as it would at the end.
        if (rewritten == Rewritten::Refused) RemoveAside(kept->folder);
    }
    spare.folder = name + ".spare-" + NewLockToken();
    if (MakeFolder(spare.folder) != 0) return errno;
    // A lock whose holder could not be written (a full disk) still excludes; it only goes stale
    // like garbage, should this process die holding it.
    const int fd = RetryInterrupted([&] {
        return ::open(HolderFile(spare.folder).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    if (fd >= 0) {
        WriteQuietly(fd, text);
        ::close(fd);
        spare.written = text.size();
    }
    return 0;
}

// The spares that processes of this computer that are gone left beside the lock, looked for at a
// process's first taking; a few at a time, so that no send pays for many (on a share each one
// read and removed is several round trips): a process leaves one spare at most when it is
// killed, and removes up to two. Those of other computers are left alone: nobody here can tell
// that their process is gone.
void RemoveLeftovers(const std::string& name, const LockHolder& me)
{
    constexpr std::size_t kMostLooks = 4;
    constexpr int kMostRemovals = 2;
    int removed = 0;
    const std::string folder = FolderOf(name);
    const std::string spares = name.substr(folder.size()) + ".spare-";
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view entryName(entry->d_name);
            if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) &&
                entryName.starts_with(spares))
                found.push_back(folder + std::string(entryName));
        }
        ::closedir(dir);
    }
    // Any few of them: the spares of processes that run, or of other computers, must not hide
    // the others for good.
    thread_local std::minstd_rand random(std::random_device{}());
    std::shuffle(found.begin(), found.end(), random);
    if (found.size() > kMostLooks) found.resize(kMostLooks);
    for (const std::string& left : found) {
        struct stat info = {};
        if (::lstat(left.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        const std::optional<std::string> text = ReadHolder(left);
        const std::optional<LockHolder> holder =
            text && text->size() <= kLongestLockFile ? ParseLockFile(*text) : std::nullopt;
        if (!holder || (holder->boot == me.boot && holder->pidNamespace == me.pidNamespace &&
                        holder->process == me.process && holder->started == me.started))
            continue;
        if (!GoneFromThisComputer(*holder)) continue;
        // Moved aside first, so that of several processes cleaning up, one removes it.
        const std::string aside = name + ".stale-" + NewLockToken();
        if (::rename(left.c_str(), aside.c_str()) == 0) RemoveAside(aside);
        if (++removed == kMostRemovals) return;
    }
}

}  // namespace

// The lock is made under a name of this taking's own, its holder file written in it, and then moved
// to the lock's name: so the lock never stands without its holder (a process killed between the
// two would leave one that only goes stale), and the move is the one step every client hands to
// the server as it is, a folder that is there and not empty being no place to move another to.
// (A file created exclusively let two writers on two smbnetfs mounts in at once.) The folder is
// this process's spare from an earlier taking where it has one.
SideLock SideLock::Take(const std::string& path, std::chrono::milliseconds wait,
                        std::chrono::milliseconds staleAfter)
{
    const Clock::time_point deadline = Clock::now() + wait;
    const std::string name = SideLockName(path);
    const LockHolder me = ThisProcessHolder();
    const std::string text = LockFileText(me);
    if (TheSpares().First(name)) RemoveLeftovers(name, me);
    // Asked of the folder's file system only once a lock is found held: a send that finds none
    // pays no round trips to the server for it.
    std::optional<Clock::duration> readAfter;
    // Whatever happens, the folder made ready does not stay behind under the lock's name.
    struct Kept {
        const std::string& name;
        Spares::Spare spare;
        bool ready = false;
        bool moved = false;
        ~Kept()
        {
            if (ready && !moved) TheSpares().Give(name, spare);
        }
    } kept{name, {}};
    std::chrono::milliseconds pause{2};
    for (;;) {
        int error = 0;
        if (!kept.ready) {
            error = Prepare(name, text, kept.spare);
            kept.ready = error == 0;
        }
        if (kept.ready) {
            TheWatches().Hold(me.token, true);
            if (RetryInterrupted(
                    [&] { return ::rename(kept.spare.folder.c_str(), name.c_str()); }) == 0) {
                kept.moved = true;
                TheSpares().Lend(kept.spare);
                return SideLock(name, me.token, staleAfter, kept.spare.folder);
            }
            error = errno;
            TheWatches().Hold(me.token, false);
            // Gone from under its name (someone removed it): a new one next time.
            if (error == ENOENT && !Taken(kept.spare.folder)) {
                TheSpares().Lost(kept.spare.folder);
                kept.ready = false;
            }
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
// given back only while it still names this holding. It goes back to this process's spare name,
// a move, which is done or not done at once: a removal that someone's open holds up on SMB may be
// refused (smbnetfs: EBUSY) and yet happen when that open closes, by then perhaps to the next
// holder's lock. Where the spare's name is taken, it is moved aside under a name of its own and
// removed there.
void SideLock::Release() noexcept
{
    if (name_.empty()) return;
    const bool ours = StillFresh() || [&] {
        const Seen seen = Look(name_);
        return seen.holder && seen.holder->token == token_;
    }();
    bool kept = false;
    if (ours) {
        if (!spare_.empty() &&
            WhileBusy([&] { return ::rename(name_.c_str(), spare_.c_str()); }) == 0) {
            TheSpares().GiveBack(name_, spare_);
            kept = true;
        } else {
            const std::string aside = name_ + ".done-" + token_;
            if (WhileBusy([&] { return ::rename(name_.c_str(), aside.c_str()); }) == 0)
                RemoveAside(aside);
        }
    }
    if (!kept && !spare_.empty()) TheSpares().Lost(spare_);
    TheWatches().Hold(token_, false);
    name_.clear();
}

// Bounded: a share that hangs must not hold up the end of the process, which then only leaves
// its spares for the next instance of this computer to remove.
void SideLock::RemoveSpares()
{
    std::vector<std::string> folders = TheSpares().TakeAll();
    if (folders.empty()) return;
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    const auto done = std::make_shared<Done>();
    std::thread([folders = std::move(folders), done] {
        for (const std::string& folder : folders) RemoveAside(folder);
        const std::lock_guard guard(done->mutex);
        done->done = true;
        done->changed.notify_all();
    }).detach();
    std::unique_lock lock(done->mutex);
    done->changed.wait_for(lock, std::chrono::seconds(1), [&] { return done->done; });
}

}  // namespace platform
