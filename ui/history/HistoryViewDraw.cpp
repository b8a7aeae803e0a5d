// How the history view draws itself: the visual lines on screen, the selection, the caret.
#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>

#include "ui/history/HistoryMarks.h"
#include "ui/history/HistoryView.h"
#include "ui/history/HistoryCharacters.h"

namespace ui {

// Rows are drawn down to the widget's edge, not just the whole ones that Rows() counts. A row
// outside the exposed area is skipped but still stepped over, so a blink, which updates only the
// caret's place, draws little text. The caret goes on last, over the text.
void HistoryView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setFont(font());
    VisualLine line = layout_.At(top_);
    for (int row = 0; RowTop(row) < height(); ++row) {
        const qreal y = RowTop(row);
        if (y + lineHeight_ > event->rect().top() && y <= event->rect().bottom() + 1)
            DrawLine(painter, line, y);
        if (!layout_.Next(line)) break;
    }
    if (hasFocus() && caretShown_) {
        const QRect at = ByteRect(caret_);
        if (!at.isEmpty())
            painter.fillRect(at.x(), at.y(), 1, at.height(), palette().color(QPalette::Text));
    }
}

// The shaped runs go where shaping put them, the marks of control bytes between them where the
// layout left them room. Nothing right of the view is drawn, so a visual line of blanks however
// long costs only what shows.
void HistoryView::DrawLine(QPainter& painter, const VisualLine& line, qreal y)
{
    const std::string_view text = Text();
    const ShapedLine& shape = Shape(line);
    // XOf leaves out the margin, so this limit lies a margin past the right edge and drops no mark
    // that would show.
    const std::int64_t limit = std::int64_t{width()} * 64;
    const qreal baseline = y + ascent_;
    const QFontMetricsF metrics(font());
    const auto drawText = [&](const QColor& color) {
        painter.setPen(color);
        for (const ShapedLine::Run& run : shape.runs)
            for (const QGlyphRun& glyphs : run.glyphs)
                painter.drawGlyphRun(QPointF(kMargin + run.left, baseline - run.ascent), glyphs);
        for (std::size_t i = line.begin; i < line.end && shapes_.XOf(text, shape, i) <= limit;
             ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (IsMarked(c))
                DrawMark(painter, c, kMargin + shapes_.XOf(text, shape, i) / 64.0,
                         (shapes_.XOf(text, shape, i + 1) - shapes_.XOf(text, shape, i)) / 64.0,
                         baseline, metrics);
        }
    };
    DrawMatches(painter, line, shape, y);
    drawText(palette().color(QPalette::Text));

    const std::size_t from = std::max(std::min(anchor_, caret_), line.begin);
    const std::size_t to = std::min(std::max(anchor_, caret_), line.end);
    // With a line ending at 20 and only its CR LF selected, 20..22, from and to are both 20, yet a
    // stripe is due. Empty lines inside a selection show the same way.
    const bool breakSelected = line.last && line.lineEnd < text.size() &&
                               std::max(anchor_, caret_) > line.end &&
                               std::min(anchor_, caret_) <= line.end;
    if (from >= to && !breakSelected) return;
    const std::int64_t left = shapes_.XOf(text, shape, from);
    std::int64_t right = from < to ? shapes_.XOf(text, shape, to) : left;
    if (breakSelected) right += layout_.Widths().of[' '];  // a selected line break shows as a blank
    const QRectF selected(kMargin + left / 64.0, y, (right - left) / 64.0, lineHeight_);
    // This covers the text already drawn here. The same runs are drawn again in the selection's
    // colour, clipped, so a glyph across the edge changes colour midway and nothing shifts.
    painter.fillRect(selected, palette().brush(QPalette::Highlight));
    painter.save();
    painter.setClipRect(selected);
    drawText(palette().color(QPalette::HighlightedText));
    painter.restore();
}

void HistoryView::RestartBlink()
{
    caretShown_ = true;
    // One flash is on and off, so the caret toggles at each half: 1000 ms gives 500. A flash time
    // of 0 stops the timer and leaves the caret shown.
    const int half = QApplication::cursorFlashTime() / 2;
    if (hasFocus() && half > 0)
        blink_.start(half, this);
    else
        blink_.stop();
}

void HistoryView::focusInEvent(QFocusEvent* event)
{
    RestartBlink();
    update();
    QWidget::focusInEvent(event);
}

void HistoryView::focusOutEvent(QFocusEvent* event)
{
    // The caret may be in its hidden phase here; focusInEvent shows it again through RestartBlink.
    blink_.stop();
    update();
    QWidget::focusOutEvent(event);
}

// Walks the rows as paintEvent does, so a partly shown bottom row is included and there can be
// more lines than Rows().
QStringList HistoryView::VisibleLines()
{
    QStringList lines;
    VisualLine line = layout_.At(top_);
    for (int row = 0; RowTop(row) < height(); ++row) {
        lines << HistoryScreenText(Text().substr(line.begin, line.end - line.begin));
        if (!layout_.Next(line)) break;
    }
    return lines;
}

}  // namespace ui
