/*
 * Shows the history text as wrapped visual lines, with scrolling, a caret, a selection and
 * copying. The text stays with the caller and is held here by pointer; top_, caret_ and anchor_
 * are byte offsets into it, and the layout turns them into lines and into x positions in 64ths of
 * a pixel. Show first tells the layout what changed, then accessibility, and then places the
 * caret. Painting only reads this state, so the methods that change it ask for a redraw.
 */
#include "ui/HistoryView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "ui/HistoryAccessible.h"
#include "ui/HistoryFont.h"
#include "ui/ScreenText.h"

namespace ui {
namespace {

// The room between the edges and the text, as the text fields always had it.
constexpr int kMargin = 4;

} // namespace

HistoryView::HistoryView(QWidget* parent) : QWidget(parent)
{
    InstallHistoryAccessible();
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before painting, so paintEvent has to fill the area
    // itself first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setCursor(Qt::IBeamCursor);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    TakeFont();
    TakeWidth();
}

HistoryView::~HistoryView() = default;

void HistoryView::Show(const std::string& text, const chat::HistoryChange& change)
{
    // Taken before the layout hears of the change: it still counts the old characters, which
    // TellTextChanged needs.
    const std::size_t oldCharacters = CharacterCount();
    // Texts are told apart by address, so the string must outlive its time in the view. A new one
    // is attached whole, and the cases below then skip Replaced and Extended.
    const bool newText = &text != text_;
    if (newText) {
        text_ = &text;
        layout_.Attach(text_);
    }
    switch (change.kind) {
    case chat::HistoryChange::Kind::None:
        // The caret and top offsets belonged to the other text, so they start over even though the
        // change says nothing happened.
        if (newText) ShowFromStart();
        if (change.redraw) update();
        return;
    case chat::HistoryChange::Kind::Replaced:
        if (!newText) layout_.Replaced();
        break;
    case chat::HistoryChange::Kind::Extended:
        if (!newText) layout_.Extended(change.keptBytes);
        break;
    }
    // Comes before the caret moves, so that accessibility knows the new text by the time it hears
    // of a position in it.
    TellTextChanged(change, oldCharacters);
    if (change.caret == chat::HistoryChange::Caret::Start) {
        ShowFromStart();
        return;
    }
    wantedX_ = -1;
    MoveCaret(Text().size(), false);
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
    drawingFont_ = HistoryDrawingFont(font());
    const QFontMetricsF metrics(drawingFont_);
    // Rows and ByteAtPoint divide by the line height, so it is kept at 1 or more.
    lineHeight_ = std::max<qreal>(1, metrics.ascent() + metrics.descent());
    ascent_ = metrics.ascent();
    layout_.SetWidths(HistoryWidths(drawingFont_));
    // Other widths wrap the text at other places, so the old top may now lie inside a line and
    // goes back to that line's start. This follows the new line height and widths because LastTop
    // depends on both.
    top_ = std::min(layout_.At(top_).begin, LastTop());
    update();
}

void HistoryView::TakeWidth()
{
    // A view narrower than its two margins gets a line width of 0, not a negative one.
    layout_.SetLineWidth(std::int64_t{std::max(0, width() - 2 * kMargin)} * 64);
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

int HistoryView::Rows() const
{
    // Counts whole rows only: a height of 100 with lines of 15 leaves 92 between the margins, so 6
    // rows. The rest of a row below them is painted but does not count as visible for scrolling.
    return std::max(1, static_cast<int>((height() - 2 * kMargin) / lineHeight_));
}

qreal HistoryView::RowTop(int row) const { return kMargin + row * lineHeight_; }

// The top as far down as it goes: the last visual line at the bottom row.
std::size_t HistoryView::LastTop()
{
    // With 6 rows this goes up 5 lines from the line at the end of the text. A text shorter than
    // the view runs out of previous lines and gives its first line.
    VisualLine line = layout_.At(Text().size());
    for (int row = 1; row < Rows() && layout_.Previous(line); ++row) {
    }
    return line.begin;
}

void HistoryView::ScrollBy(int lines)
{
    VisualLine line = layout_.At(top_);
    // Going down stops as soon as the last line stands on the bottom row, going up when no line
    // comes before.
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

// Moves the view no further than needed: a line above it becomes the top row, and one already on a
// whole row leaves it alone. Lines are compared by their first byte.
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

// Without `extend` the anchor follows the caret, which drops the selection; with it the anchor
// stays and the selection reaches to the new place. A caret past the end of the text lands on the
// end.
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
        // In "ab\r\ncd", byte 3 lies between CR and LF and goes back to 2, before the break.
        byte = std::min(byte, Text().size());
        if (byte > 0 && byte < Text().size() && Text()[byte - 1] == '\r' && Text()[byte] == '\n')
            --byte;
        return byte;
    };
    // The anchor is set first because MoveCaret, told to extend, leaves it as it finds it.
    anchor_ = valid(anchor);
    wantedX_ = -1;
    MoveCaret(valid(caret), true);
}

void HistoryView::SelectAll()
{
    // Set directly and not through MoveCaret, which would scroll the view to the end of the text.
    anchor_ = 0;
    caret_ = Text().size();
    wantedX_ = -1;
    update();
    TellCaretMoved();
}

std::size_t HistoryView::CharacterCount() const { return layout_.Lines().CharacterCount(); }

std::size_t HistoryView::CharacterOfByte(std::size_t byte) const
{
    return layout_.Lines().CharacterAt(Text(), byte);
}

std::size_t HistoryView::ByteOfCharacter(std::size_t character) const
{
    return layout_.Lines().ByteAt(Text(), character);
}

QString HistoryView::Characters(std::size_t from, std::size_t to) const
{
    const std::size_t begin = ByteOfCharacter(from);
    // A `to` before `from` gives an empty text.
    const std::size_t end = ByteOfCharacter(std::max(from, to));
    return HistoryScreenText(Text().substr(begin, end - begin));
}

QString HistoryView::SelectedText() const
{
    const std::size_t from = std::min(anchor_, caret_);
    return HistoryScreenText(Text().substr(from, std::max(anchor_, caret_) - from));
}

void HistoryView::Copy()
{
    if (!HasSelection()) return;
    QGuiApplication::clipboard()->setText(SelectedText());
}

std::size_t HistoryView::Clamped(const VisualLine& line, std::int64_t x) const
{
    // Without the step back, a click right of a wrapped line would put the caret at the start of
    // the row below.
    std::size_t byte = layout_.ByteAtX(line, x);
    // The end of a visual line that wraps is where the next one begins: stay on this one.
    if (!line.last && byte == line.end && byte > line.begin) --byte;
    return byte;
}

std::size_t HistoryView::ByteAtPoint(const QPoint& point)
{
    // A point above the text counts as row 0, and one below the last line stays on that line
    // because Next finds no more. With lines of 15, y 40 gives 36 / 15, so row 2.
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
    // Looks one row past Rows() to take in the row cut off at the bottom. A byte out of view gives
    // an empty rectangle, which paintEvent takes as no caret to draw.
    for (int row = 0; row <= Rows(); ++row) {
        if (shown.begin == wanted.begin) {
            const std::int64_t x = layout_.XOf(wanted, byte);
            const std::int64_t width =
                byte < wanted.end ? layout_.Advance(static_cast<unsigned char>(Text()[byte]), x) : 0;
            const QRectF place(kMargin + x / 64.0, RowTop(row), std::max<qreal>(1, width / 64.0),
                               lineHeight_);
            return place.toAlignedRect();
        }
        if (!layout_.Next(shown)) break;
    }
    return {};
}

QStringList HistoryView::VisibleLines()
{
    QStringList lines;
    VisualLine line = layout_.At(top_);
    // The same bound as in paintEvent, so a row cut off at the bottom is included.
    for (int row = 0; RowTop(row) < height(); ++row) {
        lines << HistoryScreenText(Text().substr(line.begin, line.end - line.begin));
        if (!layout_.Next(line)) break;
    }
    return lines;
}

void HistoryView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setFont(drawingFont_);
    VisualLine line = layout_.At(top_);
    for (int row = 0; RowTop(row) < height(); ++row) {
        const qreal y = RowTop(row);
        // Rows outside the area to repaint are not drawn but still stepped over. Row tops are
        // fractional, and bottom() is the last pixel inside, so the area ends at bottom() + 1.
        if (y + lineHeight_ > event->rect().top() && y <= event->rect().bottom() + 1)
            DrawLine(painter, line, y);
        if (!layout_.Next(line)) break;
    }
    if (hasFocus() && caretShown_) {
        const QRect at = ByteRect(caret_);
        if (!at.isEmpty()) painter.fillRect(at.x(), at.y(), 1, at.height(), palette().color(QPalette::Text));
    }
}

// Each run of drawn characters goes at the place the layout gives it, so tabs and control
// characters leave exactly the room they were measured with. Nothing right of the view is drawn,
// so a visual line of blanks however long costs only what shows.
void HistoryView::DrawLine(QPainter& painter, const VisualLine& line, qreal y)
{
    const std::string_view text = Text();
    const std::int64_t limit = std::int64_t{width()} * 64;
    // Runs once for the whole line and once more, clipped, for the selection. Both passes place
    // the characters alike, so a letter cut by the selection's edge still joins up.
    const auto drawRuns = [&](const QColor& color) {
        painter.setPen(color);
        QString run;
        std::int64_t runX = 0, x = 0;
        const auto flush = [&] {
            if (!run.isEmpty())
                painter.drawText(QPointF(kMargin + runX / 64.0, y + ascent_), run);
            run.clear();
        };
        for (std::size_t i = line.begin; i < line.end && x <= limit; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (IsDrawn(c)) {
                if (run.isEmpty()) runX = x;
                run.append(HistoryCharacter(c));
            } else {
                flush();
            }
            x += layout_.Advance(c, x);
        }
        flush();
    };
    drawRuns(palette().color(QPalette::Text));

    // The part of the selection on this line: for bytes 10 to 20 and a selection from 15 to 40,
    // that is 15 to 20.
    const std::size_t from = std::max(std::min(anchor_, caret_), line.begin);
    const std::size_t to = std::min(std::max(anchor_, caret_), line.end);
    // Holds on the last visual line of a text line, when more text follows and the selection runs
    // past the line's end. An empty line has no selected bytes of its own, so this alone makes it
    // show as selected.
    const bool breakSelected = line.last && line.lineEnd < text.size() &&
                               std::max(anchor_, caret_) > line.end && std::min(anchor_, caret_) <= line.end;
    if (from >= to && !breakSelected) return;
    const std::int64_t left = layout_.XOf(line, from);
    std::int64_t right = from < to ? layout_.XOf(line, to) : left;
    if (breakSelected) right += layout_.Widths().of[' '];  // a selected line break shows as a blank
    const QRectF selected(kMargin + left / 64.0, y, (right - left) / 64.0, lineHeight_);
    painter.fillRect(selected, palette().brush(QPalette::Highlight));
    painter.save();
    painter.setClipRect(selected);
    drawRuns(palette().color(QPalette::HighlightedText));
    painter.restore();
}

void HistoryView::RestartBlink()
{
    caretShown_ = true;
    // The flash time covers a whole cycle, shown and hidden, so each phase gets half. With a time
    // of 0 the timer stays off and the caret stays shown.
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
    blink_.stop();
    update();
    QWidget::focusOutEvent(event);
}

void HistoryView::TellCaretMoved()
{
    if (!QAccessible::isActive()) return;
    const int caret = static_cast<int>(CharacterOfByte(caret_));
    QAccessibleTextCursorEvent moved(this, caret);
    QAccessible::updateAccessibility(&moved);
    const int anchor = static_cast<int>(CharacterOfByte(anchor_));
    // The range goes from low to high, and the cursor position then tells which end the caret is
    // at: anchor 9 and caret 4 give 4 to 9 with the cursor at 4.
    QAccessibleTextSelectionEvent selected(this, std::min(anchor, caret), std::max(anchor, caret));
    selected.setCursorPosition(caret);
    QAccessible::updateAccessibility(&selected);
}

// As the text fields told it: the new characters, and as many blanks as characters went.
void HistoryView::TellTextChanged(const chat::HistoryChange& change, std::size_t oldCharacters)
{
    if (!QAccessible::isActive()) return;
    const std::size_t count = CharacterCount();
    if (change.kind == chat::HistoryChange::Kind::Extended) {
        const std::size_t from = CharacterOfByte(change.keptBytes);
        // Only a text that kept all its old characters is told as an insertion. With 100 before, a
        // kept part of 100 characters inserts from 100 on; one of 98 is told as a full update
        // below.
        if (from >= oldCharacters) {
            QAccessibleTextInsertEvent inserted(this, static_cast<int>(from), Characters(from, count));
            QAccessible::updateAccessibility(&inserted);
            return;
        }
    }
    QAccessibleTextUpdateEvent updated(this, 0, QString(static_cast<qsizetype>(oldCharacters), u' '),
                                       Characters(0, count));
    QAccessible::updateAccessibility(&updated);
}

} // namespace ui
