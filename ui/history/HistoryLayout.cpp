#include "ui/history/HistoryLayout.h"

#include "ui/history/HistoryBoundaries.h"

#include <algorithm>
#include <limits>

namespace ui {
namespace {

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

}  // namespace

void HistoryLayout::Attach(const std::string* text)
{
    text_ = text;
    Replaced();
}

void HistoryLayout::Replaced()
{
    size_ = text_ ? text_->size() : 0;
    lines_.Rebuild(Text());
    wrapped_.Clear();
}

void HistoryLayout::Extended(std::size_t keptBytes)
{
    const std::size_t kept = std::min(keptBytes, size_);
    size_ = text_ ? text_->size() : 0;
    lines_.Extend(Text(), kept);
    // Only the line the new bytes begin in can have changed its wrapping.
    wrapped_.ForgetFrom(LineStartBefore(Text(), kept));
}

void HistoryLayout::SetWidths(const CharWidths& widths)
{
    widths_ = widths;
    wrapped_.Clear();
}

void HistoryLayout::SetLineWidth(std::int64_t width)
{
    if (width == lineWidth_) return;
    lineWidth_ = width;
    wrapped_.Clear();
}

std::int64_t HistoryLayout::Advance(unsigned char c, std::int64_t x) const
{
    if (c == '\t' && widths_.tabStop > 0) return widths_.tabStop - x % widths_.tabStop;
    return widths_.of[c];
}

// Greedy: characters are taken while they fit. Blanks never overflow (they hang past the edge);
// a character that overflows ends the visual line at the last place before it where the Unicode
// rules let a line break (after blanks, hyphens, slashes...), or right before it when there is
// none.
std::size_t HistoryLayout::NextStart(std::size_t lineStart, std::size_t begin,
                                     std::size_t lineEnd) const
{
    const std::string_view text = Text();
    std::int64_t x = 0;
    for (std::size_t i = begin; i < lineEnd; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::int64_t width = Advance(c, x);
        if (!IsBlank(static_cast<char>(c)) && i > begin && x + width > lineWidth_) {
            const std::size_t wrap = LastLineBreak(text, lineStart, lineEnd, begin, i);
            return wrap > begin ? wrap : i;
        }
        x += width;
    }
    return lineEnd;
}

WrappedLine& HistoryLayout::Wrapped(std::size_t lineStart)
{
    WrappedLine& line = wrapped_.Line(lineStart);
    if (line.end == WrappedLine::kUnknown) line.end = LineEndAfter(Text(), lineStart);
    return line;
}

void HistoryLayout::WrapFurther(WrappedLine& line, std::size_t lineStart)
{
    const std::size_t next = NextStart(lineStart, lineStart + line.starts.back(), line.end);
    if (next >= line.end) {
        line.complete = true;
        return;
    }
    line.starts.push_back(static_cast<std::uint32_t>(next - lineStart));
    wrapped_.Grew(1);
}

VisualLine HistoryLayout::Visual(std::size_t lineStart, std::size_t number)
{
    WrappedLine& line = Wrapped(lineStart);
    const bool all = number == kAll;
    while (!line.complete && (all || line.starts.size() <= number + 1))
        WrapFurther(line, lineStart);
    VisualLine visual;
    visual.lineStart = lineStart;
    visual.lineEnd = line.end;
    visual.number = std::min(number, line.starts.size() - 1);
    visual.begin = lineStart + line.starts[visual.number];
    visual.last = line.complete && visual.number + 1 == line.starts.size();
    visual.end = visual.last ? line.end : lineStart + line.starts[visual.number + 1];
    return visual;
}

VisualLine HistoryLayout::At(std::size_t byte)
{
    byte = std::min(byte, size_);
    const std::size_t lineStart = LineStartBefore(Text(), byte);
    const std::size_t offset = byte - lineStart;
    WrappedLine& line = Wrapped(lineStart);
    // Wrap until a visual line is known to begin after the byte, or the line ends.
    while (!line.complete && line.starts.back() <= offset) WrapFurther(line, lineStart);
    const auto after = std::upper_bound(line.starts.begin(), line.starts.end(), offset);
    return Visual(lineStart, static_cast<std::size_t>(after - line.starts.begin()) - 1);
}

bool HistoryLayout::Next(VisualLine& line)
{
    if (!line.last) {
        line = Visual(line.lineStart, line.number + 1);
        return true;
    }
    if (line.lineEnd >= size_) return false;
    line = Visual(line.lineEnd + 2, 0);
    return true;
}

bool HistoryLayout::Previous(VisualLine& line)
{
    if (line.number > 0) {
        line = Visual(line.lineStart, line.number - 1);
        return true;
    }
    if (line.lineStart == 0) return false;
    line = Visual(LineStartBefore(Text(), line.lineStart - 2), kAll);
    return true;
}

}  // namespace ui
