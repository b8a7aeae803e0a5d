#include "platform/SideLock.h"

#include "platform/ErrorCodes.h"
#include "platform/Failure.h"
#include "platform/LockHolder.h"
#include "platform/SideLockParts.h"
#include "platform/WidePath_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

// The same folder, holder file and steps as on Linux (SideLock_posix.cpp), through Windows' calls:
// a folder made under a name of its own, its holder written in it, moved into place by a
// MoveFileExW that never replaces, moved aside and removed after the write. A Windows waiter reads
// the lock at every try: a read opens the holder file sharing its deletion, so it never keeps the
// holder from removing it.
namespace platform {
namespace {

using namespace sidelock;

// The holder file's bytes; none when it is no plain file (a link is never followed).
std::optional<std::string> ReadHolder(const std::string& name)
{
    const HANDLE handle =
        ::CreateFileW(Wide(HolderFile(name)).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> bytes;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (::GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
        std::string text(kLongestLockFile + 1, '\0');
        DWORD got = 0;
        std::size_t filled = 0;
        while (filled < text.size() &&
               ::ReadFile(handle, text.data() + filled, static_cast<DWORD>(text.size() - filled),
                          &got, nullptr) &&
               got > 0)
            filled += got;
        text.resize(filled);
        bytes = std::move(text);
    }
    ::CloseHandle(handle);
    return bytes;
}

Seen Look(const std::string& name)
{
    Seen seen;
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    if (!::GetFileAttributesExW(Wide(name).c_str(), GetFileExInfoStandard, &info)) {
        const DWORD error = ::GetLastError();
        seen.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        seen.what = seen.when = Digest("cannot look: " + std::to_string(error));
        return seen;
    }
    std::string what =
        std::to_string(info.dwFileAttributes) + ' ' + std::to_string(info.nFileSizeLow);
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (folder) {
        if (const std::optional<std::string> text = ReadHolder(name)) {
            what = "lock " + *text;
            if (text->size() <= kLongestLockFile) seen.holder = ParseLockFile(*text);
        } else {
            what = "lock without a holder";
        }
    }
    seen.what = Digest(what);
    seen.when = Digest(std::to_string(info.ftLastWriteTime.dwHighDateTime) + '.' +
                           std::to_string(info.ftLastWriteTime.dwLowDateTime),
                       seen.what);
    return seen;
}

bool Held(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

// Makes `step` (a call that returns FALSE on failure) again while someone has the file open, for a
// while at most. Returns whether it was done.
template <class Step>
bool WhileBusy(Step step)
{
    const Clock::time_point until = Clock::now() + kSideLockStale / 15;
    for (std::chrono::milliseconds pause{1};;
         pause = std::min(pause * 2, std::chrono::milliseconds(8))) {
        if (step()) return true;
        if (!Held(::GetLastError()) || Clock::now() >= until) return false;
        std::this_thread::sleep_for(pause);
    }
}

bool Move(const std::string& from, const std::string& to)
{
    return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

// A lock moved aside goes: its holder file, then the folder; anything else in its place is
// deleted when it is a file.
void RemoveAside(const std::string& aside)
{
    const std::wstring holder = Wide(HolderFile(aside));
    const std::wstring folder = Wide(aside);
    WhileBusy(
        [&] { return ::DeleteFileW(holder.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND; });
    if (!WhileBusy([&] { return ::RemoveDirectoryW(folder.c_str()); }) &&
        ::GetLastError() == ERROR_DIRECTORY)
        WhileBusy([&] { return ::DeleteFileW(folder.c_str()); });
}

bool Break(const std::string& name, const Seen& seen, std::chrono::milliseconds staleAfter)
{
    const std::string marker = name + ".break-" + Hex(seen.when);
    if (!::CreateDirectoryW(Wide(marker).c_str(), nullptr)) {
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            const Seen left = Look(marker);
            if (!left.missing &&
                TheWatches().Unchanged(marker, left.when, Clock::now()) >= staleAfter) {
                ::RemoveDirectoryW(Wide(marker).c_str());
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
        if (Move(name, aside)) {
            if (Look(aside).what == seen.what) {
                RemoveAside(aside);
                gone = true;
            } else {
                WhileBusy([&] { return Move(aside, name); });
            }
        } else {
            gone = ::GetLastError() == ERROR_FILE_NOT_FOUND;
        }
    }
    WhileBusy([&] { return ::RemoveDirectoryW(Wide(marker).c_str()); });
    TheWatches().Forget(name);
    return gone;
}

bool BrokenOrGone(const std::string& name, const LockHolder& me,
                  std::chrono::milliseconds staleAfter)
{
    const Seen seen = Look(name);
    if (seen.missing) return true;
    const Clock::duration unchanged = TheWatches().Unchanged(name, seen.when, Clock::now());
    const bool holderGone = seen.holder && HolderGone(*seen.holder, me);
    if (!holderGone && unchanged < staleAfter) return false;
    return Break(name, seen, staleAfter);
}

bool Taken(const std::string& name)
{
    return ::GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteHolder(const std::string& folder, const std::string& text)
{
    const HANDLE handle = ::CreateFileW(Wide(HolderFile(folder)).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD put = 0;
    ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    ::CloseHandle(handle);
}

}  // namespace

SideLock SideLock::Take(const std::string& path, std::chrono::milliseconds wait,
                        std::chrono::milliseconds staleAfter)
{
    const Clock::time_point deadline = Clock::now() + wait;
    const std::string name = SideLockName(path);
    const LockHolder me = ThisProcessHolder();
    const std::string fresh = name + ".new-" + me.token;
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
        DWORD error = 0;
        if (!folderMade) {
            if (::CreateDirectoryW(Wide(fresh).c_str(), nullptr)) {
                folderMade = true;
                WriteHolder(fresh, LockFileText(me));
            } else {
                error = ::GetLastError();
            }
        }
        if (folderMade) {
            TheWatches().Hold(me.token, true);
            if (Move(fresh, name)) {
                made.moved = true;
                return SideLock(name, me.token, staleAfter);
            }
            error = ::GetLastError();
            TheWatches().Hold(me.token, false);
        }
        // The lock's name taken, by a lock or anything else; a refusal (a file another program
        // holds open, a folder the move may not replace) counts only while the name is taken,
        // else it is why the lock cannot be made (a folder this user may not write).
        const bool held = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
                          error == ERROR_DIR_NOT_EMPTY ||
                          ((Held(error) || error == ERROR_GEN_FAILURE) && Taken(name));
        if (held && BrokenOrGone(name, me, staleAfter)) continue;
        if (!held) throw OsError(static_cast<int>(error));
        const Clock::time_point now = Clock::now();
        if (now >= deadline) throw OsError(kErrorBusy);
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause + std::chrono::milliseconds(1), std::chrono::milliseconds(5));
    }
}

// Removed only while it still names this holding, once held past its freshness; moved aside first,
// so that a removal held up by someone's open never reaches the next holder's lock.
void SideLock::Release() noexcept
{
    if (name_.empty()) return;
    const bool ours = StillFresh() || [&] {
        const Seen seen = Look(name_);
        return seen.holder && seen.holder->token == token_;
    }();
    if (ours) {
        const std::string aside = name_ + ".done-" + token_;
        if (WhileBusy([&] { return Move(name_, aside); })) RemoveAside(aside);
    }
    TheWatches().Hold(token_, false);
    name_.clear();
}

// A Windows instance makes its lock afresh at every taking: it keeps no spares.
void SideLock::RemoveSpares() {}

}  // namespace platform
