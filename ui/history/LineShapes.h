#pragma once
// The visual lines on screen as Qt shapes text everywhere else: kerning, ligatures, the fallback
// fonts of characters the font lacks. For each it keeps the glyphs to draw and where each byte
// stands, so that the caret, the selection and the mouse go by what is drawn.
//
// Wrapping reckons with each byte's own width (HistoryFont.h), which costs nothing per line;
// only the lines shown are shaped, each once per font and kept while their bytes stay as they
// are. Between the shaped runs of characters, tabs reach the next tab stop and the marks of
// control bytes take the room the wrapping gave them. A line is shaped only as far as the view
// shows it: past that, bytes stand where their widths put them.
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/history/HistoryLayout.h"

namespace ui {

struct ShapedLine {
    std::size_t begin = 0, end = 0;
    // Where byte begin + i stands from the line's left edge, 64ths of a pixel, up to and with
    // byte `shapedTo` (the line's end, or the first byte past what shows).
    std::vector<std::int64_t> x;
    std::size_t shapedTo = 0;
    // Runs of glyphs, placed from the line's left edge with their baseline at `ascent`.
    struct Run {
        qreal left = 0, ascent = 0;
        QList<QGlyphRun> glyphs;
    };
    std::vector<Run> runs;
};

class LineShapes {
public:
    // The font and widths lines are shaped with, and how far right anything shows (64ths).
    void Set(const QFont& font, const CharWidths& widths, std::int64_t shownWidth);
    // The shape of the visual line [begin, end) of `text`.
    const ShapedLine& Of(std::string_view text, std::size_t begin, std::size_t end);
    // Forgets the shapes of lines that reach past byte `kept` (the bytes from there changed).
    void KeepBefore(std::size_t kept);
    void Clear() { shapes_.clear(); }

    // Where `byte` of `line` stands; past what was shaped, by the bytes' own widths.
    std::int64_t XOf(std::string_view text, const ShapedLine& line, std::size_t byte) const;
    // The position in `line` nearest to `x`.
    std::size_t ByteAtX(std::string_view text, const ShapedLine& line, std::int64_t x) const;
    // The byte whose character covers `x` (the last one past the end).
    std::size_t ByteUnderX(std::string_view text, const ShapedLine& line, std::int64_t x) const;

private:
    ShapedLine Shape(std::string_view text, std::size_t begin, std::size_t end) const;
    std::int64_t Advance(unsigned char c, std::int64_t x) const;
    // The first byte from which `x` lies before the next byte's place (bias: 0 for the byte
    // under x, one half for the nearest place).
    std::size_t Find(std::string_view text, const ShapedLine& line, std::int64_t x,
                     bool nearest) const;

    static constexpr std::size_t kMaxShapes = 512;
    QFont font_;
    CharWidths widths_;
    std::int64_t shownWidth_ = 0;
    std::unordered_map<std::size_t, ShapedLine> shapes_;  // by the line's first byte
};

}  // namespace ui
