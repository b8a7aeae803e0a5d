#pragma once
// A file opened for one read or one write, holding a lock for as long as it is open.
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
// fails with EBUSY: two instances that meet on the file should not report a failure for it. A file
// system that keeps no locks at all makes the open fail with its own error (ENOLCK).
//
// The file is closed, and so unlocked, when the holder is destroyed; it is not inherited by
// programs this one starts (close-on-exec), so none of them can keep the lock alive.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::chrono::milliseconds kLockWait{400};

class LockedFile {
public:
    // Opens an existing file for reading with a shared lock. A folder fails with EISDIR, anything
    // else that is not a file (a named pipe, a device) with EINVAL; so does OpenForWrite.
    // Throws OsError.
    static LockedFile OpenForRead(const std::string& path,
                                  std::chrono::milliseconds wait = kLockWait);
    // Opens the file for reading and writing with an exclusive lock, creating it when missing.
    // Never truncates. Throws OsError.
    static LockedFile OpenForWrite(const std::string& path,
                                   std::chrono::milliseconds wait = kLockWait);

    LockedFile(LockedFile&& other) noexcept;
    LockedFile& operator=(LockedFile&& other) noexcept;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile();

    // Reads the whole file from its start into `into`, reusing its capacity; up to its real end,
    // should it have grown since it was opened, but never more than `limit` bytes, whatever size
    // the file claims or however fast it grows. Throws OsError.
    void ReadAll(std::string& into, std::size_t limit = SIZE_MAX) const;
    std::uint64_t Size() const;
    // Writes all of `data` at `offset`; a short write (a full disk) throws OsError and leaves
    // whatever part was written. Throws OsError.
    void WriteAt(std::uint64_t offset, std::string_view data) const;
    // Cuts or extends the file to `size` bytes. Throws OsError.
    void Resize(std::uint64_t size) const;

private:
    LockedFile(int fd, std::uint64_t sizeAtOpen) : fd_(fd), sizeAtOpen_(sizeAtOpen) {}
    int fd_ = -1;
    std::uint64_t sizeAtOpen_ = 0;  // ReadAll's first guess
};

} // namespace platform
