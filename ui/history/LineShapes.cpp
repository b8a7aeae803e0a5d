/*
 * Shapes visual lines with QTextLayout and answers where a byte stands and which byte lies at an
 * x. Of() looks a line up by its first byte and shapes it if needed; the lookups then read that
 * ShapedLine and add up plain widths past its shaped part. Set() must come before shaping, and
 * KeepBefore() after a change of the text, since a cached shape is checked only by where it begins
 * and ends.
 */
#include "ui/history/LineShapes.h"

#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/history/HistoryCharacters.h"
#include "ui/history/HistoryMarks.h"

namespace ui {
namespace {

// Shapes past the right edge by this much (64ths of a pixel), for kerning that pulls text in.
constexpr std::int64_t kSlack = 64 * 64;

bool IsShaped(unsigned char c) { return c != '\t' && !IsMarked(c); }

}  // namespace

// A tab's advance depends on x: with stops every 2560, a tab at 3000 advances 2120 to reach 5120,
// and one exactly on a stop advances a full 2560. A tabStop of 0 falls back to the table, which
// also avoids dividing by zero.
std::int64_t LineShapes::Advance(unsigned char c, std::int64_t x) const
{
    if (c == '\t' && widths_.tabStop > 0) return widths_.tabStop - x % widths_.tabStop;
    return widths_.of[c];
}

std::int64_t LineShapes::XOf(std::string_view text, const ShapedLine& line, std::size_t byte) const
{
    byte = std::clamp(byte, line.begin, line.end);
    if (byte <= line.shapedTo) return line.x[byte - line.begin];
    // The last stored x belongs to shapedTo, so the sum goes on from there, in order because tabs
    // need the running x.
    std::int64_t x = line.x.back();
    for (std::size_t i = line.shapedTo; i < byte; ++i)
        x += Advance(static_cast<unsigned char>(text[i]), x);
    return x;
}

std::size_t LineShapes::Find(std::string_view text, const ShapedLine& line, std::int64_t at,
                             bool nearest) const
{
    std::int64_t left = line.x.front();
    for (std::size_t byte = line.begin; byte < line.end; ++byte) {
        const std::int64_t right =
            byte < line.shapedTo ? line.x[byte + 1 - line.begin]
                                 : left + Advance(static_cast<unsigned char>(text[byte]), left);
        // For a byte from 640 to 1280, x = 1000 is past the middle at 960: nearest gives the next
        // byte, otherwise this one.
        if (at < (nearest ? left + (right - left) / 2 : right)) return byte;
        left = right;
    }
    return line.end;
}

std::size_t LineShapes::ByteAtX(std::string_view text, const ShapedLine& line, std::int64_t x) const
{
    return Find(text, line, x, true);
}

std::size_t LineShapes::ByteUnderX(std::string_view text, const ShapedLine& line,
                                   std::int64_t x) const
{
    const std::size_t byte = Find(text, line, x, false);
    // Past the end the last byte is given; an empty line has none, so its end is returned.
    return byte == line.end && line.end > line.begin ? line.end - 1 : byte;
}

void LineShapes::Set(const QFont& font, const CharWidths& widths, std::int64_t shownWidth)
{
    font_ = font;
    widths_ = widths;
    shownWidth_ = shownWidth;
    shapes_.clear();
}

const ShapedLine& LineShapes::Of(std::string_view text, std::size_t begin, std::size_t end)
{
    const auto found = shapes_.find(begin);
    // The same start can come back with another end, and is then shaped again over the old entry.
    if (found != shapes_.end() && found->second.end == end) return found->second;
    // Emptying the map ends references handed out earlier, so none may be held across another
    // call.
    if (shapes_.size() >= kMaxShapes) shapes_.clear();
    return shapes_[begin] = Shape(text, begin, end);
}

void LineShapes::KeepBefore(std::size_t kept)
{
    for (auto shape = shapes_.begin(); shape != shapes_.end();) {
        // With 100 bytes kept, a line ending at 98 stays and one ending at 99 goes.
        if (shape->second.end + 2 > kept)  // its CR LF, or what follows it, may have changed
            shape = shapes_.erase(shape);
        else
            ++shape;
    }
}

ShapedLine LineShapes::Shape(std::string_view text, std::size_t begin, std::size_t end) const
{
    ShapedLine line;
    line.begin = begin;
    line.end = end;
    std::int64_t x = 0;
    // At the top of each pass `x` holds one entry for every byte from begin to i.
    std::size_t i = begin;
    // Past what shows, the bytes stand where their widths put them (XOf): a visual line of blanks
    // however long keeps no place for each.
    while (i < end && x <= shownWidth_ + kSlack) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsShaped(c)) {
            line.x.push_back(x);
            x += Advance(c, x);
            ++i;
            continue;
        }
        // A run of shaped characters, as far as it reaches on screen by its own widths.
        std::size_t runEnd = i;
        QString run;
        // Takes at least one byte, so the outer loop advances; if shaping makes the run narrower
        // than `reach`, another run follows.
        for (std::int64_t reach = x; runEnd < end && reach <= shownWidth_ + kSlack; ++runEnd) {
            const auto r = static_cast<unsigned char>(text[runEnd]);
            if (!IsShaped(r)) break;
            run.append(HistoryCharacter(r));
            reach += widths_.of[r];
        }
        QTextLayout layout(run, font_);
        QTextOption option;
        // The single createLine() must hold the whole run.
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine shaped = layout.createLine();
        layout.endLayout();
        // Offsets in bytes serve as cursor positions, which needs one UTF-16 unit per byte in
        // `run`. A cursor at 7.5 pixels is stored as 480.
        for (std::size_t k = i; k < runEnd; ++k)
            line.x.push_back(x + std::llround(shaped.cursorToX(static_cast<int>(k - i)) * 64));
        ShapedLine::Run drawn;
        drawn.left = x / 64.0;
        drawn.ascent = shaped.ascent();
        drawn.glyphs = layout.glyphRuns();
        line.runs.push_back(std::move(drawn));
        // Goes on from the shaped width, not `reach`, so a following tab starts where the glyphs
        // end.
        x += std::llround(shaped.cursorToX(static_cast<int>(runEnd - i)) * 64);
        i = runEnd;
    }
    // The closing entry gives even an empty line one x, which XOf and Find rely on.
    line.x.push_back(x);
    line.shapedTo = i;
    return line;
}

}  // namespace ui
