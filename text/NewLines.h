#pragma once
// The lines a refresh brought, as a notification names them: the newest one and how many came.
// A line ends at CR LF, a lone CR or a lone LF, as the history view breaks them; empty lines are
// no lines here (a text that ends with its break has nothing after it).
#include <cstddef>
#include <string_view>

namespace text {

struct NewLines {
    std::size_t count = 0;    // the lines that are not empty
    std::string_view newest;  // the last of them, without its break; empty when count is 0
};

inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Every line of `tail`, the text a read added after a line's end.
inline NewLines LinesOf(std::string_view tail)
{
    NewLines lines;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= tail.size(); ++i) {
        if (i < tail.size() && !IsLineBreak(tail[i])) continue;
        if (i > begin) {
            ++lines.count;
            lines.newest = tail.substr(begin, i - begin);
        }
        begin = i + 1;
    }
    return lines;
}

// The last line of `text` alone, found from its end: what a text that was replaced whole shows
// newest, however long the text.
inline std::string_view LastLineOf(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && IsLineBreak(text[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !IsLineBreak(text[begin - 1])) --begin;
    return text.substr(begin, end - begin);
}

}  // namespace text
