#include "platform/SideFile.h"

#include "platform/Failure.h"
#include "platform/WidePath_win32.h"

#include <windows.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace platform {
namespace {

HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

bool Held(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// A rename over a file that someone reads at that moment (its open shares no deletion) waits this
// long for the read to end, as an open waits for a lock.
constexpr std::chrono::milliseconds kRenameWait{400};

}  // namespace

// Windows resolves a link (a symbolic link, a junction) itself: the final name of what the open
// reached. A name that opens nothing (missing, or a link to nothing) is taken as it stands.
std::string FileBehindLinks(const std::string& path)
{
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
        length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < name.size()) break;
        name.resize(length + 1);
    }
    ::CloseHandle(handle);
    if (length == 0) return path;
    name.resize(length);
    // "\\?\C:\..." and "\\?\UNC\server\..." as the names the program is given.
    if (name.starts_with(L"\\\\?\\UNC\\"))
        name = L"\\\\" + name.substr(8);
    else if (name.starts_with(L"\\\\?\\"))
        name = name.substr(4);
    return Utf8(name);
}

SideFile::SideFile(std::string path, std::chrono::milliseconds wait) : path_(std::move(path))
{
    // A new file under a name nobody has: CREATE_NEW never opens what a link put there points to.
    constexpr int kNames = 100;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (int names = 1; fd_ == -1;) {
        sidePath_ = NewSidePath(path_);
        const HANDLE handle = ::CreateFileW(Wide(sidePath_).c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
            break;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS && names++ < kNames) continue;
        if (!Held(error) || std::chrono::steady_clock::now() >= deadline)
            throw OsError(static_cast<int>(error));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SideFile::~SideFile()
{
    if (fd_ != -1) ::CloseHandle(AsHandle(fd_));
    if (!committed_) ::DeleteFileW(Wide(sidePath_).c_str());
}

void SideFile::Write(std::string_view data)
{
    while (!data.empty()) {
        DWORD put = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        if (!::WriteFile(AsHandle(fd_), data.data(), wanted, &put, nullptr))
            throw OsError(static_cast<int>(::GetLastError()));
        if (put == 0) throw OsError(ERROR_DISK_FULL);
        data.remove_prefix(put);
    }
}

// The side file gets the rights that the folder passes on to new files, as the file it replaces
// got when it was made; Windows has no mode bits or group of a file to copy.
void SideFile::TakeRightsOf(int) {}

void SideFile::Flush()
{
    if (fd_ == -1) return;
    // Without the flush a crash soon after the rename could leave the new name on empty content;
    // a share reports a refused write there.
    if (!::FlushFileBuffers(AsHandle(fd_))) throw OsError(static_cast<int>(::GetLastError()));
    const HANDLE handle = AsHandle(std::exchange(fd_, -1));
    if (!::CloseHandle(handle)) throw OsError(static_cast<int>(::GetLastError()));
}

void SideFile::Commit()
{
    Flush();
    const std::wstring from = Wide(sidePath_);
    const std::wstring to = Wide(path_);
    const auto deadline = std::chrono::steady_clock::now() + kRenameWait;
    while (!::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        const bool held = Held(error) || error == ERROR_ACCESS_DENIED;
        if (!held || std::chrono::steady_clock::now() >= deadline)
            throw OsError(static_cast<int>(error));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    committed_ = true;
}

}  // namespace platform
