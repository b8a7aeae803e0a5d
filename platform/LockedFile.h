#pragma once
// A file opened for one read or one write, holding a lock for as long as it is open (all but a
// refresh tick's read, see OpenForTick).
//
// The locks are open-file-description locks (F_OFD_SETLK): a read holds a shared lock over the
// whole file, so readers go together; a write holds an exclusive lock, so it excludes readers and
// writers alike. Because the lock belongs to the open file, not the process, two instances inside
// one process exclude each other too. The locks only bind programs that take them; nothing
// stops another program from writing without one. On a network share they hold between the
// processes of one mount; whether they reach the server (and so other computers) depends on the
// share's client.
//
// A lock held by someone else is waited for, a few hundred milliseconds at most, before the open
// fails with EBUSY: two instances that meet on the file should not report a failure for it. An
// open that the file system refuses because the file is held elsewhere (EBUSY or ETXTBSY, as SMB
// clients report another computer's sharing mode) is tried again within the same wait. A file
// system that keeps no locks (ENOLCK: NFS without its lock service) gets the file opened without
// one, a read at once, a write once the refusal has lasted its whole wait (it may be a lock
// service that fails for a moment); Locked() tells, so that the user can be warned.
//
// On Windows the file is opened with the sharing modes that say the same (a read lets others read,
// a write lets nobody in), and locked with LockFileEx over the same bytes, so that Windows and
// Linux instances on one share exclude each other; a file held without sharing is waited for
// like a lock. A tick's open shares reading and takes no range lock: a writer's open, which
// shares nothing, refuses it at once as busy (kErrorInUse). Replace is always done in place
// there, as Windows refuses a rename over a file held open without sharing its deletion.
//
// The file is closed, and so unlocked, when the holder is destroyed; it is not inherited by
// programs this one starts (close-on-exec), so none of them can keep the lock alive.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Which file an open reached: another file renamed over the name has another identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// When the file was last written and when anything about it last changed, as its open found
// them, in nanoseconds: a file rewritten in place, its size kept, has other times.
struct FileTimes {
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileTimes&) const = default;
};

inline constexpr std::chrono::milliseconds kLockWait{400};

// What a look at a file's name finds, without opening the file: on a network share its client
// may answer from what it cached a moment ago (the kernel's SMB client, for up to its actimeo).
struct FileLook {
    FileIdentity identity;
    std::uint64_t size = 0;
    FileTimes times;
};
// Nothing when the name is not a regular file (a link included) or cannot be looked at.
std::optional<FileLook> LookAt(const std::string& path);

// What an open does when the file's own name is a symbolic link. Folders on the way are always
// followed.
enum class LastLink { Refuse, Follow };

class LockedFile {
public:
    // Opens an existing file for reading with a shared lock. A folder fails with EISDIR, anything
    // else that is not a file (a named pipe, a device) with EINVAL, a refused link with ELOOP,
    // and where links are refused, a file with a second name (a hard link) with EMLINK; so does
    // OpenForWrite. Throws OsError.
    static LockedFile OpenForRead(const std::string& path,
                                  std::chrono::milliseconds wait = kLockWait,
                                  LastLink link = LastLink::Refuse);
    // Opens an existing file for a refresh tick's read, without a lock and without waiting for
    // one: however many instances tick, a writer waits only for other writers. Where the client
    // enforces a writer's lock (the kernel's SMB client, as Windows does), a read that meets it is
    // refused with EBUSY; elsewhere it may read the file in the middle of a write, which the next
    // tick completes. Refuses what OpenForRead refuses. Throws OsError.
    static LockedFile OpenForTick(const std::string& path);
    // Opens the file for reading and appending with an exclusive lock, never through a link in its
    // own name. An existing file is opened as it is, without asking to create it: in a folder
    // with the sticky bit the system refuses that request for another user's file, even one that
    // user may write. A missing file is created, and gets the rights of its folder (see
    // NewFileRights.h); when another instance creates it at the same moment, that file is opened.
    // Never truncates. Throws OsError.
    static LockedFile OpenForWrite(const std::string& path,
                                   std::chrono::milliseconds wait = kLockWait);

    LockedFile(LockedFile&& other) noexcept;
    LockedFile& operator=(LockedFile&& other) noexcept;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile();

    // False when the file system refused the lock and the file is open without one.
    bool Locked() const { return locked_; }

    // Reads the whole file from its start into `into`, reusing its capacity; up to its real end,
    // should it have grown since it was opened, but never more than `limit` bytes, whatever size
    // the file claims or however fast it grows. Throws OsError.
    void ReadAll(std::string& into, std::size_t limit = SIZE_MAX) const;
    std::uint64_t Size() const;
    // Reads the file from `offset` until a read returns nothing, whatever size it claims, into
    // `into` (its capacity reused), never more than `limit` bytes. Throws OsError.
    void ReadFrom(std::uint64_t offset, std::string& into, std::size_t limit = SIZE_MAX) const;
    // The file's size and identity as the open found them.
    std::uint64_t SizeAtOpen() const { return sizeAtOpen_; }
    FileIdentity Identity() const { return identity_; }
    FileTimes TimesAtOpen() const { return timesAtOpen_; }

    // Writes and commits: each writes its data, then has the file system confirm that it holds
    // them (a flush, and a close of a second descriptor, where network file systems report a write
    // that the server refused: a full disk, a quota). Either all of it is done or it throws
    // OsError; EBUSY when the server refused it because another computer holds the file (the
    // kernel's SMB client), and then nothing of it stays.
    //
    // Append puts `data` at the file's end as it is at the moment of writing, wherever another
    // writer (one that our lock does not bind) has moved that end since the file was read, so
    // that no gap of NUL bytes can open. When it fails, it takes its own bytes back, but only
    // while they are still the last bytes of the file: a line that someone else wrote after ours
    // began is never cut.
    void Append(std::string_view data) const;
    // Makes `data` the whole content of the file, which `path` names. When it fails, the file
    // holds its old content whole. Wherever the file system lets it, `data` goes to a side file
    // beside the file, with the file's rights, and is renamed over it: a stop at any moment then
    // leaves the old content or `data`. After that rename this object holds the old file, which
    // no name reaches any more: nothing more is to be written through it.
    //
    // In place instead: another user's file, a file on the kernel's SMB client (which deletes
    // the file to make room when a rename over an open file is refused, and may fail the rename
    // even so), and a file whose folder refuses the rename (a folder this process may not write,
    // a share that refuses to rename over an open file). There `data` is first added at the end
    // as a line of its own, then written over the file's start with a line break after it, and
    // the rest cut. A stop leaves the old content whole with `data` as its last line, `data`
    // alone, or, between those two last steps, `data` as the first line and what follows the
    // start it covers; on a client that cuts a file only by emptying it, an empty file.
    void Replace(const std::string& path, std::string_view data) const;

private:
    LockedFile(int fd, std::uint64_t size, FileIdentity identity, FileTimes times, bool locked);
    bool ReplacedByRename(const std::string& path, std::string_view data) const;
    bool NamedBy(const std::string& path) const;
    void ReplaceInPlace(std::string_view data) const;
    bool EndsInLineBreak() const;
    void WriteAtStart(std::string_view data) const;
    void ReplaceThroughSecondOpen(std::string_view head, std::size_t size) const;
    void ReplaceThroughTruncatingOpen(std::string_view data) const;
    std::string SelfPath() const;
    // Lets go of the descriptor, and with it of the open's lock.
    static void Close(int fd) noexcept;
    int Refusal(int error) const;
    void Commit(int fd) const;
    void TakeBack(std::uint64_t start, std::string_view written) const noexcept;

    // The descriptor; on Windows the file's handle, which Windows keeps within 32 bits.
    int fd_ = -1;
    std::uint64_t sizeAtOpen_ = 0;  // ReadAll's first guess
    FileIdentity identity_;
    FileTimes timesAtOpen_;
    bool locked_ = true;
    bool servedByFuse_ = false;     // known for files opened for writing
    bool writesAtEndRead_ = false;  // writes at explicit offsets, not appending (see Append)
    // Where the last read found the file to end, while that read went to the end.
    mutable std::optional<std::uint64_t> endRead_;
};

}  // namespace platform
