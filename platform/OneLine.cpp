/*
 * Builds the line in one pass over the bytes, never longer than the input.
 */
#include "platform/OneLine.h"

namespace platform {

std::string OneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') continue;
        if (c == '\r' || c == '\n') {
            line += ' ';
            // Steps over the LF of a pair: "a\r\nb" gives "a b", but "\r\0\n" gives two spaces.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        line += c;
    }
    return line;
}

}  // namespace platform
