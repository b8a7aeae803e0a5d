#pragma once
// A plain model of how the history view wraps the history text, for the fuzz target to hold the
// view against: lines split at CR LF, then each line packed word by word (a word is a run of
// characters other than blanks, with the blanks after it), a word that does not fit moved to a
// fresh visual line, and only a word too wide for a line of its own cut between characters.
// Written for reading, not for speed, and apart from the view's own code.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/history/HistoryLayout.h"

namespace model {

struct Span {
    std::size_t begin, end;
    friend bool operator==(const Span&, const Span&) = default;
};

inline std::int64_t Width(const ui::CharWidths& widths, unsigned char c, std::int64_t x)
{
    if (c == '\t' && widths.tabStop > 0) return widths.tabStop - x % widths.tabStop;
    return widths.of[c];
}

inline bool Blank(char c) { return c == ' ' || c == '\t'; }

// The visual lines of one line, the bytes [begin, end).
inline void WrapLine(std::string_view text, std::size_t begin, std::size_t end,
                     const ui::CharWidths& widths, std::int64_t lineWidth, std::vector<Span>& out)
{
    std::size_t start = begin;  // where the current visual line began
    std::int64_t x = 0;
    std::size_t i = begin;
    while (i < end) {
        std::size_t wordEnd = i;
        std::int64_t wordWidth = 0;
        while (wordEnd < end && !Blank(text[wordEnd]))
            wordWidth += Width(widths, static_cast<unsigned char>(text[wordEnd++]), 0);
        // A word that does not fit after what the line holds goes to a fresh line.
        if (i > start && x + wordWidth > lineWidth) {
            out.push_back({start, i});
            start = i;
            x = 0;
        }
        // On a fresh line, a word too wide is cut where it stops fitting (one character at least).
        for (std::size_t k = i; k < wordEnd; ++k) {
            const std::int64_t w = Width(widths, static_cast<unsigned char>(text[k]), x);
            if (k > start && x + w > lineWidth) {
                out.push_back({start, k});
                start = k;
                x = 0;
            }
            x += w;
        }
        // The blanks after it, which hang past the edge.
        for (i = wordEnd; i < end && Blank(text[i]); ++i)
            x += Width(widths, static_cast<unsigned char>(text[i]), x);
    }
    out.push_back({start, end});
}

inline std::vector<Span> Wrap(std::string_view text, const ui::CharWidths& widths,
                              std::int64_t lineWidth)
{
    std::vector<Span> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", begin);
        WrapLine(text, begin, end == std::string_view::npos ? text.size() : end, widths,
                 lineWidth, lines);
        if (end == std::string_view::npos) return lines;
        begin = end + 2;
    }
}

} // namespace model
