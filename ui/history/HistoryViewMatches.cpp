// How the history view shows the find's matches: each one on screen in the highlight colour,
// lighter than the selection, which stays the current match's.
#include <QPainter>

#include "text/CaseFoldSearch.h"
#include "ui/history/HistoryView.h"

namespace ui {

void HistoryView::HighlightMatches(std::string cp1251Needle)
{
    if (cp1251Needle == matchNeedle_) return;
    matchNeedle_ = std::move(cp1251Needle);
    update();
}

void HistoryView::SetBottomInset(int pixels)
{
    if (pixels == bottomInset_) return;
    bottomInset_ = pixels;
    top_ = std::min(top_, LastTop());
    top_ = layout_.At(top_).begin;
    EnsureVisible(caret_);
    update();
}

// Only what the line shows is searched: a match that begins on the line before and ends on this
// one is found from its start, a few bytes back.
void HistoryView::DrawMatches(QPainter& painter, const VisualLine& line, const ShapedLine& shape,
                              qreal y)
{
    if (matchNeedle_.empty() || line.begin == line.end) return;
    const text::CaseFoldSearch search(matchNeedle_);
    const std::string_view text = Text();
    const std::size_t n = search.Size();
    const std::size_t from = line.begin >= n - 1 ? line.begin - (n - 1) : 0;
    const std::string_view reach = text.substr(0, std::min(text.size(), line.end + n - 1));
    QColor colour = palette().color(QPalette::Highlight);
    colour.setAlpha(80);
    for (std::size_t at = search.FindFrom(reach, from);
         at != text::CaseFoldSearch::npos && at < line.end; at = search.FindFrom(reach, at + 1)) {
        const std::size_t begin = std::max(at, line.begin);
        const std::size_t end = std::min(at + n, line.end);
        if (begin >= end) continue;
        const qreal left = shapes_.XOf(text, shape, begin) / 64.0;
        const qreal right = shapes_.XOf(text, shape, end) / 64.0;
        painter.fillRect(QRectF(kMargin + left, y, right - left, lineHeight_), colour);
    }
}

}  // namespace ui
