#include "platform/ProgramFolder.h"

#include "platform/WidePath_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace platform {
namespace {

// The executable's full name as Windows gives it; "" when it does not.
std::wstring ExecutablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);  // cut short: a longer name than the room
    }
}

// The folder and the file's name part at the last separator.
std::size_t NameStart(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? 0 : separator + 1;
}

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

DWORD AttributesOf(const std::string& path)
{
    return ::GetFileAttributesW(Wide(path.empty() ? "." : path).c_str());
}

}  // namespace

std::string ProgramFolder()
{
    const std::wstring path = ExecutablePath();
    return Utf8(path.substr(0, NameStart(path)));
}

std::string ProgramFileName()
{
    const std::wstring path = ExecutablePath();
    return Utf8(path.substr(NameStart(path)));
}

// The user's roaming application-data folder, where Windows programs keep what they remember.
std::string UserConfigFolder()
{
    wchar_t* folder = nullptr;
    std::wstring found;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder) == S_OK)
        found = folder;
    ::CoTaskMemFree(folder);
    return Utf8(WithBackslash(found));
}

// Windows answers this only by trying: the rights of a folder are an access list, and a
// read-only attribute on a folder does not stop files being made in it. A file that deletes itself
// when closed is made and closed again.
bool CanWriteIn(const std::string& folder)
{
    const DWORD attributes = AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    std::wstring probe = WithBackslash(Wide(folder));
    probe += L"QLX_probe-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(::GetTickCount64()) + L".tmp";
    const HANDLE file =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

bool IsRegularFile(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

void MakeFolders(const std::string& folder)
{
    // Each missing folder from the top down; one that exists already, or cannot be made, is
    // passed over.
    const std::wstring wide = Wide(folder);
    for (std::size_t at = wide.find_first_of(L"\\/", 0);; at = wide.find_first_of(L"\\/", at + 1)) {
        const std::wstring part = wide.substr(0, at);
        if (!part.empty() && part.back() != L':') ::CreateDirectoryW(part.c_str(), nullptr);
        if (at == std::wstring::npos) break;
    }
}

bool CanRead(const std::string& file)
{
    const HANDLE handle =
        ::CreateFileW(Wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
}

}  // namespace platform
