#include "platform/SystemErrorText.h"

namespace platform {
namespace {

constexpr std::size_t kMaxChars = 256;

}  // namespace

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

}  // namespace platform
