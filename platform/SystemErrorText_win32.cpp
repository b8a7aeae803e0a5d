#include "platform/SystemErrorText.h"

#include "platform/WidePath_win32.h"

#include <windows.h>

namespace platform {

// FormatMessage's text for a Windows error code, in the system's language. The wide call, so
// that the text reaches the box whole whatever the ANSI code page could hold of that language.
std::string SystemErrorText(int code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) text = Utf8(std::wstring_view(buffer, length));
    if (buffer != nullptr) ::LocalFree(buffer);
    if (text.empty()) text = "Unknown error " + std::to_string(code);  // as strerror says it
    return TrimSystemText(text);
}

}  // namespace platform
