#include "platform/LockedFile.h"

#include "platform/Failure.h"
#include "platform/OpenWait.h"
#include "platform/WidePath_win32.h"

#include <windows.h>

#include <algorithm>
#include <utility>

// Windows keeps readers and writers apart twice over: by the sharing modes of the opens (a read
// lets others read, a write lets nobody in), which bind the programs of one computer and, through
// the server, those on other Windows computers; and by a byte-range lock (LockFileEx) over the
// same bytes the Linux build locks, which Samba and the Linux clients see as the locks Linux
// instances take, so that Windows and Linux computers on one share exclude each other too.
namespace platform {
namespace {

// The bytes every read and write lock covers, as the Linux build has them (LockWait_posix.cpp):
// [0, 2^62).
constexpr std::uint64_t kWholeFile = std::uint64_t{1} << 62;

HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
int AsFd(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

void CloseQuietly(HANDLE handle)
{
    const DWORD saved = ::GetLastError();
    ::CloseHandle(handle);
    ::SetLastError(saved);
}

[[noreturn]] void ThrowLast() { throw OsError(static_cast<int>(::GetLastError())); }

// Opens `path` as OpenForRead and OpenForWrite say, waiting while another program holds it
// without sharing it.
HANDLE OpenWithin(const std::string& path, bool forWrite, LastLink link, OpenWait& wait)
{
    const std::wstring name = Wide(path);
    const DWORD access = forWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD sharing = forWrite ? 0 : FILE_SHARE_READ;
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (link == LastLink::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    bool createdElsewhere = false;
    for (;;) {
        HANDLE handle =
            ::CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        DWORD error = ::GetLastError();
        if (forWrite && error == ERROR_FILE_NOT_FOUND) {
            // Only a name that exists nowhere yet is created: never over a link left there.
            handle = ::CreateFileW(name.c_str(), access, sharing, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) return handle;
            error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS) createdElsewhere = true;
        }
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        // A file another instance is creating, or has just created, opens a moment later.
        const bool notThereYet =
            error == ERROR_FILE_EXISTS || (error == ERROR_ACCESS_DENIED && createdElsewhere);
        if (!(held || notThereYet) || !wait.Pause()) throw OsError(static_cast<int>(error));
    }
}

// A lock the file system does not keep (a share without byte-range locks).
bool LocksUnsupported(DWORD error)
{
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// Tries to lock `length` bytes from `offset` at once: 0, or the error.
DWORD TryLock(HANDLE handle, bool exclusive, std::uint64_t offset, std::uint64_t length)
{
    OVERLAPPED at = At(offset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(handle, flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
                     &at))
        return 0;
    return ::GetLastError();
}

// Takes the lock over every byte, looking again every few milliseconds while another program
// holds it. Returns false when the file system keeps no locks: a read at once, a write once the
// refusal has lasted its whole wait (it may be a share's lock service failing for a moment).
// Closes `handle` and throws when the lock cannot be had in time.
bool LockOrThrow(HANDLE handle, bool exclusive, OpenWait& wait)
{
    DWORD error = TryLock(handle, exclusive, 0, kWholeFile);
    if (error == 0) return true;
    if (LocksUnsupported(error) && !exclusive) return false;
    while ((error == ERROR_LOCK_VIOLATION || (exclusive && LocksUnsupported(error))) &&
           wait.Pause())
        error = TryLock(handle, exclusive, 0, kWholeFile);
    if (error == 0) return true;
    if (LocksUnsupported(error)) return false;
    CloseQuietly(handle);
    throw OsError(static_cast<int>(error));
}

// What the open reached, refusing all but files on a disk: a device (a name such as CON or NUL)
// or a pipe, a link where links are refused, and there too a file with a second name (a hard
// link), which whoever may write the shared folder could otherwise make of another user's file.
struct Opened {
    std::uint64_t size = 0;
    FileIdentity identity;
    FileTimes times;
};

Opened RefuseAllButFiles(HANDLE handle, LastLink link, bool refuseHardLinks = true)
{
    DWORD error = 0;
    BY_HANDLE_FILE_INFORMATION info = {};
    FILE_BASIC_INFO basic = {};
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        error = ERROR_INVALID_PARAMETER;
    else if (!::GetFileInformationByHandle(handle, &info))
        error = ::GetLastError();
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        error = ERROR_ACCESS_DENIED;
    else if (link == LastLink::Refuse && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        error = ERROR_CANT_RESOLVE_FILENAME;
    else if (refuseHardLinks && link == LastLink::Refuse && info.nNumberOfLinks > 1)
        error = ERROR_TOO_MANY_LINKS;
    else if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        error = ::GetLastError();
    if (error != 0) {
        ::CloseHandle(handle);
        throw OsError(static_cast<int>(error));
    }
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    Opened opened;
    opened.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    opened.identity = {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)};
    // In 100-nanosecond steps.
    opened.times = {basic.LastWriteTime.QuadPart * 100, basic.ChangeTime.QuadPart * 100};
    return opened;
}

// Reads at `offset`; 0 at the end of the file.
std::size_t ReadAt(HANDLE handle, char* into, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (::ReadFile(handle, into, wanted, &got, &at)) return got;
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    ThrowLast();
}

// Writes all of `data` at `offset`, counting in `written` what went, should it fail midway.
void WriteAllAt(HANDLE handle, std::uint64_t offset, std::string_view data, std::size_t& written)
{
    while (written < data.size()) {
        OVERLAPPED at = At(offset + written);
        DWORD put = 0;
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 30));
        if (!::WriteFile(handle, data.data() + written, wanted, &put, &at)) ThrowLast();
        if (put == 0) throw OsError(ERROR_DISK_FULL);
        written += put;
    }
}

std::uint64_t SizeOf(HANDLE handle)
{
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(handle, &size)) ThrowLast();
    return static_cast<std::uint64_t>(size.QuadPart);
}

void CutAt(HANDLE handle, std::uint64_t size)
{
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
        ThrowLast();
}

}  // namespace

LockedFile LockedFile::OpenForRead(const std::string& path, std::chrono::milliseconds wait,
                                   LastLink link)
{
    OpenWait waiting(wait);
    const HANDLE handle = OpenWithin(path, false, link, waiting);
    const Opened opened = RefuseAllButFiles(handle, link);
    const bool locked = LockOrThrow(handle, false, waiting);
    return LockedFile(AsFd(handle), opened.size, opened.identity, opened.times, locked);
}

std::optional<FileLook> LookAt(const std::string& path)
{
    // Windows tells a file's identity only through a handle: an open for its attributes alone,
    // which no sharing mode refuses and which reads nothing.
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileLook> look;
    try {
        const Opened opened = RefuseAllButFiles(handle, LastLink::Refuse, false);
        look = FileLook{opened.identity, opened.size, opened.times};
    } catch (const OsError&) {
        return std::nullopt;  // RefuseAllButFiles closed it
    }
    ::CloseHandle(handle);
    return look;
}

// The read sharing mode of every read, without a range lock: a writer's open, which shares
// nothing, refuses it at once (ERROR_SHARING_VIOLATION), and the tick skips a busy file.
LockedFile LockedFile::OpenForTick(const std::string& path)
{
    OpenWait waiting(std::chrono::milliseconds(0));
    const HANDLE handle = OpenWithin(path, false, LastLink::Refuse, waiting);
    const Opened opened = RefuseAllButFiles(handle, LastLink::Refuse);
    return LockedFile(AsFd(handle), opened.size, opened.identity, opened.times, true);
}

LockedFile LockedFile::OpenForWrite(const std::string& path, std::chrono::milliseconds wait)
{
    OpenWait waiting(wait);
    const HANDLE handle = OpenWithin(path, true, LastLink::Refuse, waiting);
    const Opened opened = RefuseAllButFiles(handle, LastLink::Refuse);
    const bool locked = LockOrThrow(handle, true, waiting);
    return LockedFile(AsFd(handle), opened.size, opened.identity, opened.times, locked);
}

// Closing the handle lets go of its locks and of its sharing mode. Whatever the file system could
// still report was asked for already, by Commit.
void LockedFile::Close(int fd) noexcept { ::CloseHandle(AsHandle(fd)); }

void LockedFile::ReadFrom(std::uint64_t offset, std::string& into, std::size_t limit) const
{
    // Only a read that returns nothing tells where the file ends: a size a share's client reports
    // may be one it cached.
    into.clear();
    endRead_.reset();
    std::size_t filled = 0;
    for (;;) {
        if (filled == into.size()) {
            if (filled >= limit) break;
            into.resize(std::min(limit, filled + std::max<std::size_t>(filled, 16384)));
        }
        std::size_t got = 0;
        try {
            got =
                ReadAt(AsHandle(fd_), into.data() + filled, into.size() - filled, offset + filled);
        } catch (const OsError&) {
            into.resize(filled);
            throw;
        }
        if (got == 0) {
            endRead_ = offset + filled;
            break;
        }
        filled += got;
    }
    into.resize(filled);
}

void LockedFile::ReadAll(std::string& into, std::size_t limit) const
{
    // Room for the size seen at the open and a byte more, so that the usual read is the only one
    // that returns bytes.
    const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(sizeAtOpen_, limit));
    if (into.capacity() < expected + 1) {
        into.clear();
        into.reserve(expected + 1 + expected / 4);
    }
    ReadFrom(0, into, limit);
}

std::uint64_t LockedFile::Size() const { return SizeOf(AsHandle(fd_)); }

void LockedFile::Append(std::string_view data) const
{
    // At the end as the file has it now, under the exclusive lock and a sharing mode that lets
    // nobody else in: no gap of NUL bytes can open before the line.
    const HANDLE handle = AsHandle(fd_);
    std::size_t written = 0;
    std::uint64_t start = 0;
    try {
        start = SizeOf(handle);
        WriteAllAt(handle, start, data, written);
        endRead_ = start + written;
        Commit(fd_);
    } catch (const OsError&) {
        // A range another computer holds (Windows refuses a write into it, ERROR_LOCK_VIOLATION)
        // is a busy file: nothing stays of the write, and the user may simply send again.
        if (written > 0) TakeBack(start, data.substr(0, written));
        throw;
    }
}

// Always in place: the history is held open without sharing its deletion, and Windows refuses a
// rename over a file so held. In three steps, none of which leaves the file empty: `data` added at
// the end as a line of its own (the file system shows that it takes the bytes while the old
// content is whole), written over the start with a line break after it, and the rest cut.
void LockedFile::Replace(const std::string&, std::string_view data) const
{
    std::string added = EndsInLineBreak() ? std::string() : std::string("\r\n");
    added.append(data);
    Append(added);
    const HANDLE handle = AsHandle(fd_);
    std::string head(data);
    head.append("\r\n");
    std::size_t written = 0;
    WriteAllAt(handle, 0, head, written);
    CutAt(handle, data.size());
    endRead_ = data.size();
    Commit(fd_);
}

// Whether the file's last byte, where the last read found the end, is a CR or an LF; an empty
// file counts as ending in one.
bool LockedFile::EndsInLineBreak() const
{
    const std::uint64_t end = endRead_ ? *endRead_ : Size();
    if (end == 0) return true;
    char last = 0;
    if (ReadAt(AsHandle(fd_), &last, 1, end - 1) == 0) return true;  // shortened meanwhile
    return last == '\r' || last == '\n';
}

// A write is done only when the file system says so: a share reports a refused write (a full
// disk, a quota) at the flush.
void LockedFile::Commit(int fd) const
{
    if (!::FlushFileBuffers(AsHandle(fd))) ThrowLast();
}

// Our bytes are cut off only while the file ends with exactly them where they were written.
void LockedFile::TakeBack(std::uint64_t start, std::string_view written) const noexcept
{
    const HANDLE handle = AsHandle(fd_);
    try {
        if (SizeOf(handle) != start + written.size()) return;
        std::string there(written.size(), '\0');
        std::size_t got = 0;
        while (got < there.size()) {
            const std::size_t n =
                ReadAt(handle, there.data() + got, there.size() - got, start + got);
            if (n == 0) return;
            got += n;
        }
        if (there != written) return;
        CutAt(handle, start);
        ::FlushFileBuffers(handle);
    } catch (const OsError&) {
    }
}

}  // namespace platform
