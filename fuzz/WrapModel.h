#pragma once
// A plain model of how the history view wraps the history text, for the fuzz target to hold the
// view against: lines split at CR LF; then each visual line takes characters while they fit
// (blanks may hang past the edge), and a character that does not fit ends it at the last place
// before it where Qt's line breaking rules allow a break, found in the whole line at once, or
// right before that character when there is none.
// Written for reading, not for speed, and apart from the view's own code.
#include <QString>
#include <QTextBoundaryFinder>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/history/HistoryCharacters.h"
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

// Where the line [begin, end) may break: before character k of it when breaks[k].
inline std::vector<bool> BreakPlaces(std::string_view text, std::size_t begin, std::size_t end)
{
    QString line;
    for (std::size_t i = begin; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Control bytes read as the control pictures the view draws for them.
        line += c < 0x20 && c != '\t' ? QChar(char16_t(0x2400 + c)) : ui::HistoryCharacter(c);
    }
    std::vector<bool> breaks(end - begin + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        breaks[static_cast<std::size_t>(at)] = true;
    return breaks;
}

// The visual lines of one line, the bytes [begin, end).
inline void WrapLine(std::string_view text, std::size_t begin, std::size_t end,
                     const ui::CharWidths& widths, std::int64_t lineWidth, std::vector<Span>& out)
{
    const std::vector<bool> breaks = BreakPlaces(text, begin, end);
    std::size_t start = begin;
    for (;;) {
        std::size_t next = end;
        std::int64_t x = 0;
        for (std::size_t k = start; k < end; ++k) {
            const std::int64_t w = Width(widths, static_cast<unsigned char>(text[k]), x);
            if (!Blank(text[k]) && k > start && x + w > lineWidth) {
                std::size_t place = k;
                while (place > start && !breaks[place - begin]) --place;
                next = place > start ? place : k;
                break;
            }
            x += w;
        }
        out.push_back({start, next});
        if (next == end) return;
        start = next;
    }
}

inline std::vector<Span> Wrap(std::string_view text, const ui::CharWidths& widths,
                              std::int64_t lineWidth)
{
    std::vector<Span> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", begin);
        WrapLine(text, begin, end == std::string_view::npos ? text.size() : end, widths, lineWidth,
                 lines);
        if (end == std::string_view::npos) return lines;
        begin = end + 2;
    }
}

}  // namespace model
