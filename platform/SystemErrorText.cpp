#include "platform/SystemErrorText.h"

#include "platform/CodePage.h"

#include <langinfo.h>
#include <string.h>


namespace platform {
namespace {

constexpr std::size_t kMaxChars = 256;

// strerror_r comes in two shapes; these pick the text out of either.
[[maybe_unused]] const char* Pick(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* Pick(int xsiResult, const char* buffer)
{
    return xsiResult == 0 ? buffer : "Unknown error";
}

} // namespace

std::string TrimSystemText(std::string_view utf8)
{
    // A character starts at every byte but UTF-8's continuation bytes (10xxxxxx).
    std::size_t chars = 0, end = 0;
    for (; end < utf8.size(); ++end) {
        if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80 && chars++ == kMaxChars) break;
    }
    std::string_view text = utf8.substr(0, end);
    constexpr std::string_view kTrimmed = " \t\r\n.";
    while (!text.empty() && kTrimmed.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return std::string(text);
}

std::string SystemErrorText(int code)
{
    // strerror_r translates through the thread's locale and hands back its text in that
    // locale's encoding, which nl_langinfo names.
    char buffer[512] = {};
    const char* text = Pick(strerror_r(code, buffer, sizeof buffer), buffer);
    return TrimSystemText(ToUtf8(text, nl_langinfo(CODESET)));
}

} // namespace platform
