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

std::string TrimSystemText(std::string_view cp1251)
{
    std::string_view text = cp1251.substr(0, kMaxChars);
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
    return TrimSystemText(ToCp1251(text, nl_langinfo(CODESET)));
}

} // namespace platform
