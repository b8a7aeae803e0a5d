#include "platform/SystemErrorText.h"

#include "platform/CodePage.h"

#include <langinfo.h>
#include <string.h>

namespace platform {
namespace {

// strerror_r comes in two shapes (GNU's returns the text, XSI's fills the buffer); these pick
// the text out of either.
[[maybe_unused]] const char* Pick(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* Pick(int xsiResult, const char* buffer)
{
    return xsiResult == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string SystemErrorText(int code)
{
    // strerror_r translates through the thread's locale and hands back its text in that
    // locale's encoding, which nl_langinfo names.
    char buffer[512] = {};
    const char* text = Pick(strerror_r(code, buffer, sizeof buffer), buffer);
    return TrimSystemText(ToUtf8(text, nl_langinfo(CODESET)));
}

}  // namespace platform
