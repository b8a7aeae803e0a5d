#include "platform/FilePaths.h"

#include "platform/WidePath_win32.h"

#include <windows.h>

namespace platform {

// Windows reads drive letters, "\\COMP/share/..." and "/" or "\" alike itself.
std::string MapUtf8ToLocalPath(std::string_view utf8Path) { return std::string(utf8Path); }

std::string AbsolutePath(const std::string& localPath)
{
    const std::wstring wide = Wide(localPath);
    // An empty name is the current folder's, as it is to the open that tried it.
    const wchar_t* name = wide.empty() ? L"." : wide.c_str();
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return localPath;
        if (length < full.size()) {
            full.resize(length);
            return Utf8(full);
        }
        full.resize(length);
    }
}

}  // namespace platform
