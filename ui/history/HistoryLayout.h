#pragma once
// How the history text lies in the history view: its lines (line breaks are CR LF) wrapped into
// visual lines at the view's width (where each byte then stands on screen is LineShapes.h's). It
// reads the text where the chat keeps it and copies nothing of it; the view tells it when the
// text changed.
//
// Wrapping: a visual line takes characters while they fit and breaks where the Unicode line
// breaking rules allow (HistoryBoundaries.h: after blanks, hyphens, slashes...); the blanks
// (space, tab) may hang past the width. A word that does not fit on a visual line of its own is
// broken between characters, where it stops fitting. A visual line holds at least one character.
// Widths are whole 64ths of a pixel, one per byte value, as the font gives them; a tab reaches the
// next tab stop.
//
// Only what is asked for is wrapped (WrapCache), so a line of a mebibyte costs only the visual
// lines shown, and the index of line starts (LineIndex) follows the text by the bytes that changed.
//
// What it does not do: draw, convert text for the screen, or know about the caret.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/history/LineIndex.h"
#include "ui/history/WrapCache.h"

namespace ui {

struct CharWidths {
    std::array<std::int32_t, 256> of{};  // 64ths of a pixel, by byte value
    std::int32_t tabStop = 80 * 64;
};

// One visual line: the bytes [begin, end) of the line [lineStart, lineEnd) (its CR LF excluded).
struct VisualLine {
    std::size_t lineStart = 0, lineEnd = 0;
    std::size_t begin = 0, end = 0;
    std::size_t number = 0;  // among the line's visual lines
    bool last = true;        // the line's last visual line

    friend bool operator==(const VisualLine&, const VisualLine&) = default;
};

class HistoryLayout {
public:
    // The longest text it lays out: line starts and where visual lines begin are kept in 32 bits.
    static constexpr std::size_t kMaxText = UINT32_MAX - 1;

    // The text to lay out; the pointer is kept. Until the next Replaced or Extended call the text
    // must stay as it was.
    void Attach(const std::string* text);
    // The whole text changed.
    void Replaced();
    // The text's first keptBytes bytes are as they were, the rest is new.
    void Extended(std::size_t keptBytes);

    void SetWidths(const CharWidths& widths);
    // The width visual lines are wrapped at, in 64ths of a pixel.
    void SetLineWidth(std::int64_t width);

    std::string_view Text() const { return text_ ? std::string_view(*text_).substr(0, size_) : ""; }
    const LineIndex& Lines() const { return lines_; }
    const CharWidths& Widths() const { return widths_; }

    // The visual line that shows `byte`; a byte where a line wraps begins the later visual line.
    VisualLine At(std::size_t byte);
    // The visual line after or before `line`; false at the text's end or start.
    bool Next(VisualLine& line);
    bool Previous(VisualLine& line);

    // The width of byte `c` when it stands at `x`.
    std::int64_t Advance(unsigned char c, std::int64_t x) const;

    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

private:
    // Visual line `number` of the line at `lineStart`, wrapping as far as needed; `number` past the
    // last gives the last.
    VisualLine Visual(std::size_t lineStart, std::size_t number);
    WrappedLine& Wrapped(std::size_t lineStart);
    void WrapFurther(WrappedLine& line, std::size_t lineStart);
    // The start of the visual line after the one beginning at `begin`, or lineEnd.
    std::size_t NextStart(std::size_t lineStart, std::size_t begin, std::size_t lineEnd) const;

    const std::string* text_ = nullptr;
    std::size_t size_ = 0;
    LineIndex lines_;
    WrapCache wrapped_;
    CharWidths widths_;
    std::int64_t lineWidth_ = 0;
};

}  // namespace ui
