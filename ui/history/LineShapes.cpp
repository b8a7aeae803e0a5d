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

} // namespace

std::size_t ShapedLine::ByteAtX(std::int64_t at) const
{
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        if (at < x[i] + (x[i + 1] - x[i]) / 2) return begin + i;
    return end;
}

std::size_t ShapedLine::ByteUnderX(std::int64_t at) const
{
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        if (at < x[i + 1]) return begin + i;
    return end > begin ? end - 1 : end;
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
    if (found != shapes_.end() && found->second.end == end) return found->second;
    if (shapes_.size() >= kMaxShapes) shapes_.clear();
    return shapes_[begin] = Shape(text, begin, end);
}

void LineShapes::KeepBefore(std::size_t kept)
{
    for (auto shape = shapes_.begin(); shape != shapes_.end();) {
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
    line.x.reserve(end - begin + 1);
    std::int64_t x = 0;
    const auto advance = [&](unsigned char c) {
        if (c == '\t' && widths_.tabStop > 0) return widths_.tabStop - x % widths_.tabStop;
        return std::int64_t{widths_.of[c]};
    };
    std::size_t i = begin;
    while (i < end) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsShaped(c) || x > shownWidth_ + kSlack) {
            line.x.push_back(x);
            x += advance(c);
            ++i;
            continue;
        }
        // A run of shaped characters, as far as it reaches on screen by its own widths.
        std::size_t runEnd = i;
        QString run;
        for (std::int64_t reach = x; runEnd < end && reach <= shownWidth_ + kSlack; ++runEnd) {
            const auto r = static_cast<unsigned char>(text[runEnd]);
            if (!IsShaped(r)) break;
            run.append(HistoryCharacter(r));
            reach += widths_.of[r];
        }
        QTextLayout layout(run, font_);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine shaped = layout.createLine();
        layout.endLayout();
        for (std::size_t k = i; k < runEnd; ++k)
            line.x.push_back(x + std::llround(shaped.cursorToX(static_cast<int>(k - i)) * 64));
        ShapedLine::Run drawn;
        drawn.left = x / 64.0;
        drawn.ascent = shaped.ascent();
        drawn.glyphs = layout.glyphRuns();
        line.runs.push_back(std::move(drawn));
        x += std::llround(shaped.cursorToX(static_cast<int>(runEnd - i)) * 64);
        i = runEnd;
    }
    line.x.push_back(x);
    return line;
}

} // namespace ui
