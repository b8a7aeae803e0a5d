/*
 * Keeps the caret, the selection and the scroll position in step as the text, the font or the
 * widget's size changes. Show() hands a change to the layout, which wraps the text, and to the
 * cache of shaped lines, then places the caret. The caret, the anchor and the top are byte offsets
 * into the text, so they are clamped or reset when it changes. A new font or width wraps the text
 * anew and moves the top to where a visual line begins.
 */
#include "ui/history/HistoryView.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "ui/history/HistoryAccessible.h"
#include "ui/history/HistoryFont.h"

namespace ui {
HistoryView::HistoryView(QWidget* parent) : QWidget(parent)
{
    InstallHistoryAccessible();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setCursor(Qt::IBeamCursor);
    TakeFont();
    TakeWidth();
}

HistoryView::~HistoryView() = default;

void HistoryView::Show(const std::string& text, const Change& change)
{
    const std::size_t oldCharacters = CharacterCount();
    // A text is new by its address, not its contents: a string changed in place relies on
    // change.kind, another string is attached afresh whatever the kind.
    const bool newText = &text != text_;
    if (newText) {
        text_ = &text;
        layout_.Attach(text_);
        shapes_.Clear();
    }
    switch (change.kind) {
    case Change::Kind::None:
        if (newText) ShowFromStart();
        if (change.redraw) update();
        return;
    case Change::Kind::Replaced:
        if (!newText) layout_.Replaced();
        shapes_.Clear();
        break;
    case Change::Kind::Extended:
        if (!newText) layout_.Extended(change.keptBytes);
        if (newText)
            shapes_.Clear();
        else
            shapes_.KeepBefore(change.keptBytes);
        break;
    }
    // Both branches below report the caret, so the text change is told first.
    TellTextChanged(change, oldCharacters);
    if (change.caret == Change::Caret::Start) {
        ShowFromStart();
    } else {
        wantedX_ = -1;
        MoveCaret(Text().size(), false);
    }
    emit TextShown();
}

void HistoryView::ShowFromStart()
{
    caret_ = anchor_ = top_ = 0;
    wantedX_ = -1;
    RestartBlink();
    update();
    TellCaretMoved();
}

void HistoryView::TakeFont()
{
    const QFontMetricsF metrics(font());
    // As QTextLine counts a line's height with its leading, in 64ths of a pixel rounded up.
    const qreal spacing =
        metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading());
    // Taking off half of a 64th keeps rounding noise from adding a pixel: 15.0001 gives 15, while
    // 15 + 1/64 still gives 16. At least 1, as Rows() divides by it.
    lineHeight_ = std::max(1, static_cast<int>(std::ceil(spacing - 1.0 / 128)));
    ascent_ = metrics.ascent();
    layout_.SetWidths(HistoryWidths(font()));
    shapes_.Set(font(), layout_.Widths(), std::int64_t{width()} * 64);
    // After wrapping anew top_ may lie inside a visual line, so it goes back to that line's start,
    // and no lower than LastTop().
    top_ = std::min(layout_.At(top_).begin, LastTop());
    update();
}

void HistoryView::TakeWidth()
{
    layout_.SetLineWidth(std::int64_t{std::max(0, width() - 2 * kMargin)} * 64);
    shapes_.Set(font(), layout_.Widths(), std::int64_t{width()} * 64);
    top_ = std::min(layout_.At(top_).begin, LastTop());
    update();
}

void HistoryView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) TakeFont();
    QWidget::changeEvent(event);
}

void HistoryView::resizeEvent(QResizeEvent* event)
{
    TakeWidth();
    QWidget::resizeEvent(event);
}

// The rows that show whole below the top margin, as Qt's text fields count them.
int HistoryView::Rows() const
{
    // A height of 200 with rows of 15 and no inset gives 195 / 15 = 13. At least 1, so that paging
    // still moves in a tiny view.
    return std::max(1, (height() - bottomInset_ - kMargin - 1) / lineHeight_);
}

qreal HistoryView::RowTop(int row) const { return kMargin + row * lineHeight_; }

const ShapedLine& HistoryView::Shape(const VisualLine& line)
{
    return shapes_.Of(Text(), line.begin, line.end);
}

// The top as far down as it goes: the last visual line at the bottom row.
std::size_t HistoryView::LastTop()
{
    VisualLine line = layout_.At(Text().size());
    for (int row = 1; row < Rows() && layout_.Previous(line); ++row) {
    }
    return line.begin;
}

void HistoryView::ScrollBy(int lines)
{
    VisualLine line = layout_.At(top_);
    if (lines > 0) {
        const std::size_t last = LastTop();
        for (int i = 0; i < lines && line.begin < last && layout_.Next(line); ++i) {
        }
    } else {
        for (int i = 0; i < -lines && layout_.Previous(line); ++i) {
        }
    }
    if (line.begin == top_) return;
    top_ = line.begin;
    update();
}

// A line above the view becomes the top row, and one already on a whole row moves nothing. Rows()
// leaves out the bottom inset, so a line behind that band counts as below the view.
void HistoryView::EnsureVisible(std::size_t byte)
{
    const VisualLine wanted = layout_.At(byte);
    if (wanted.begin < top_) {
        top_ = wanted.begin;
        update();
        return;
    }
    VisualLine shown = layout_.At(top_);
    for (int row = 0; row < Rows(); ++row) {
        if (shown.begin == wanted.begin) return;
        if (!layout_.Next(shown)) break;
    }
    // Below the view: scroll just far enough that it shows on the bottom row.
    VisualLine line = wanted;
    for (int row = 1; row < Rows() && layout_.Previous(line); ++row) {
    }
    top_ = line.begin;
    update();
}

void HistoryView::ScrollTo(std::size_t byte) { EnsureVisible(std::min(byte, Text().size())); }

// Leaves wantedX_ alone, since Up and Down keep their column across calls; other moves set it to
// -1 beforehand.
void HistoryView::MoveCaret(std::size_t caret, bool extend)
{
    caret_ = std::min(caret, Text().size());
    if (!extend) anchor_ = caret_;
    EnsureVisible(caret_);
    RestartBlink();
    update();
    TellCaretMoved();
}

void HistoryView::Select(std::size_t anchor, std::size_t caret)
{
    // Never between the CR and the LF of a line break.
    const auto valid = [this](std::size_t byte) {
        byte = std::min(byte, Text().size());
        // With the CR at byte 2 and the LF at byte 3, 3 becomes 2.
        if (byte > 0 && byte < Text().size() && Text()[byte - 1] == '\r' && Text()[byte] == '\n')
            --byte;
        return byte;
    };
    anchor_ = valid(anchor);
    wantedX_ = -1;
    MoveCaret(valid(caret), true);
}

// Does not go through MoveCaret, which would scroll to the text's end.
void HistoryView::SelectAll()
{
    anchor_ = 0;
    caret_ = Text().size();
    wantedX_ = -1;
    update();
    TellCaretMoved();
    OfferSelection();
}

std::size_t HistoryView::Clamped(const VisualLine& line, std::int64_t x)
{
    std::size_t byte = shapes_.ByteAtX(Text(), Shape(line), x);
    // The end of a visual line that wraps is where the next one begins: stay on this one.
    if (!line.last && byte == line.end && byte > line.begin) --byte;
    return byte;
}

std::size_t HistoryView::ByteAtPoint(const QPoint& point)
{
    const int row = point.y() < kMargin ? 0 : static_cast<int>((point.y() - kMargin) / lineHeight_);
    VisualLine line = layout_.At(top_);
    for (int i = 0; i < row && layout_.Next(line); ++i) {
    }
    return Clamped(line, std::int64_t{point.x() - kMargin} * 64);
}

QRect HistoryView::ByteRect(std::size_t byte)
{
    const VisualLine wanted = layout_.At(byte);
    VisualLine shown = layout_.At(top_);
    // Tries one row more than Rows(), so that a byte on a partly shown bottom row has a place too.
    for (int row = 0; row <= Rows(); ++row) {
        if (shown.begin == wanted.begin) {
            const ShapedLine& shape = Shape(wanted);
            const std::int64_t x = shapes_.XOf(Text(), shape, byte);
            // At the line's end the width is 0; it is widened to 1 pixel below, as paintEvent
            // takes an empty rectangle for a caret off screen.
            const std::int64_t width =
                byte < wanted.end ? shapes_.XOf(Text(), shape, byte + 1) - x : 0;
            const QRectF place(kMargin + x / 64.0, RowTop(row), std::max<qreal>(1, width / 64.0),
                               lineHeight_);
            return place.toAlignedRect();
        }
        if (!layout_.Next(shown)) break;
    }
    return {};
}

}  // namespace ui
