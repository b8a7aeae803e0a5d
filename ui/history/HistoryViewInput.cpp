// The history view's answers to the keyboard, the mouse and the wheel.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "ui/history/HistoryBoundaries.h"
#include "ui/history/HistoryView.h"

namespace ui {
namespace {

// What a key does to the caret; each has a Select... twin that extends the selection.
enum class Move {
    None,
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Start,
    Finish
};

struct KeyMove {
    QKeySequence::StandardKey move, select;
    Move what;
};

constexpr KeyMove kKeyMoves[] = {
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Move::Left},
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::Right},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::WordLeft},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::WordRight},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::Up},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::Down},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::Home},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::End},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Move::PageUp},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Move::PageDown},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Move::Start},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Move::Finish},
};

}  // namespace

std::size_t HistoryView::StepCharacter(std::size_t byte, int direction) const
{
    const std::string_view text = Text();
    if (direction > 0) {
        if (byte >= text.size()) return text.size();
        return text.substr(byte, 2) == "\r\n" ? byte + 2 : byte + 1;
    }
    if (byte == 0) return 0;
    return byte >= 2 && text.substr(byte - 2, 2) == "\r\n" ? byte - 2 : byte - 1;
}

std::pair<std::size_t, std::size_t> HistoryView::WordAround(std::size_t byte) const
{
    const std::string_view text = Text();
    byte = std::min(byte, text.size());
    if (byte == text.size()) return {byte, byte};
    const std::size_t lineEnd = LineEndAfter(text, byte);
    if (byte == lineEnd) return {byte, byte + 2};
    const Segment word = WordSegment(text, LineStartBefore(text, byte), lineEnd, byte);
    return {word.begin, word.end};
}

// To the start of the next word or piece of punctuation on the line, over the blanks between;
// from a line's end to the first word of the next line.
std::size_t HistoryView::WordRight(std::size_t byte) const
{
    const std::string_view text = Text();
    std::size_t lineEnd = LineEndAfter(text, byte);
    if (byte >= lineEnd) {
        if (byte >= text.size()) return byte;
        byte = StepCharacter(byte, +1);
        lineEnd = LineEndAfter(text, byte);
    } else {
        byte = WordSegment(text, LineStartBefore(text, byte), lineEnd, byte).end;
    }
    if (byte < lineEnd && HistoryLayout::IsBlank(text[byte]))
        byte = WordSegment(text, LineStartBefore(text, byte), lineEnd, byte).end;
    return byte;
}

// To the start of the word or piece of punctuation before, over the blanks between; from a
// line's start to the last word of the line before.
std::size_t HistoryView::WordLeft(std::size_t byte) const
{
    const std::string_view text = Text();
    std::size_t lineStart = LineStartBefore(text, byte);
    if (byte == lineStart) {
        if (byte == 0) return 0;
        byte = StepCharacter(byte, -1);
        lineStart = LineStartBefore(text, byte);
    }
    if (byte == lineStart) return byte;
    const std::size_t lineEnd = LineEndAfter(text, byte);
    Segment segment = WordSegment(text, lineStart, lineEnd, byte - 1);
    if (HistoryLayout::IsBlank(text[segment.begin]) && segment.begin > lineStart)
        segment = WordSegment(text, lineStart, lineEnd, segment.begin - 1);
    return segment.begin;
}

void HistoryView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    Move what = Move::None;
    bool extend = false;
    for (const KeyMove& key : kKeyMoves) {
        if (event->matches(key.move)) what = key.what;
        if (event->matches(key.select)) what = key.what, extend = true;
        if (what != Move::None) break;
    }
    if (what == Move::None) {
        // Typing changes nothing; the key goes on to the window.
        event->ignore();
        return;
    }

    const std::string_view text = Text();
    const VisualLine line = layout_.At(caret_);
    const bool vertical =
        what == Move::Up || what == Move::Down || what == Move::PageUp || what == Move::PageDown;
    if (vertical && wantedX_ < 0) wantedX_ = shapes_.XOf(text, Shape(line), caret_);
    const std::int64_t wantedX = wantedX_;
    std::size_t caret = caret_;
    switch (what) {
    case Move::Left: caret = StepCharacter(caret, -1); break;
    case Move::Right: caret = StepCharacter(caret, +1); break;
    case Move::WordLeft: caret = WordLeft(caret); break;
    case Move::WordRight: caret = WordRight(caret); break;
    case Move::Up:
    case Move::Down: {
        VisualLine next = line;
        if (what == Move::Up ? layout_.Previous(next) : layout_.Next(next))
            caret = Clamped(next, wantedX);
        break;
    }
    case Move::PageUp:
    case Move::PageDown: {
        // The page moves and the caret with it, by the rows the view shows whole.
        VisualLine next = line;
        const int rows = Rows();
        for (int i = 0;
             i < rows && (what == Move::PageUp ? layout_.Previous(next) : layout_.Next(next));
             ++i) {
        }
        caret = Clamped(next, wantedX);
        ScrollBy(what == Move::PageUp ? -rows : rows);
        break;
    }
    case Move::Home: caret = line.begin; break;
    case Move::End:
        // A visual line that wraps after a blank ends before it, as the text fields did.
        caret = line.end;
        if (!line.last && caret > line.begin && HistoryLayout::IsBlank(text[caret - 1])) --caret;
        break;
    case Move::Start: caret = 0; break;
    case Move::Finish: caret = text.size(); break;
    case Move::None: break;
    }
    if (!vertical) wantedX_ = -1;
    MoveCaret(caret, extend);
    if (extend) OfferSelection();
}

void HistoryView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    wantedX_ = -1;
    if (tripleClick_.isActive() &&
        (at - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        tripleClick_.stop();
        dragging_ = false;
        SelectLineAt(at);
        return;
    }
    dragging_ = true;
    MoveCaret(ByteAtPoint(at), event->modifiers().testFlag(Qt::ShiftModifier));
}

int HistoryView::BeyondEdge(int y) const
{
    return y < 0 ? y : y >= height() ? y - height() + 1 : 0;
}

// As Qt's text fields time it: a row every 100 ms up to 7 pixels away, then the square of the
// distance shortens the wait, to none from 70 pixels on.
int HistoryView::AutoScrollInterval(int distance)
{
    const int away = std::max(7, std::abs(distance));
    return 4900 / (away * away);
}

void HistoryView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    // Above or below the view the text scrolls on by itself while the button stays down.
    const int beyond = BeyondEdge(at.y());
    dragDirection_ = beyond < 0 ? -1 : beyond > 0 ? 1 : 0;
    if (dragDirection_ != 0 && !dragScroll_.isActive())
        dragScroll_.start(AutoScrollInterval(beyond), this);
    if (dragDirection_ == 0) dragScroll_.stop();
    MoveCaret(ByteAtPoint(QPoint(at.x(), std::clamp(at.y(), 0, height() - 1))), true);
}

void HistoryView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = false;
    dragScroll_.stop();
    OfferSelection();
}

void HistoryView::OfferSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

// A double click selects the word, the run of blanks or the piece of punctuation under the
// pointer, by the same boundaries as ctrl+arrows and screen readers use.
void HistoryView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    tripleClickPoint_ = event->position().toPoint();
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    dragging_ = true;
    SelectWordAt(tripleClickPoint_);
}

void HistoryView::SelectWordAt(const QPoint& point)
{
    const int row = point.y() < kMargin ? 0 : (point.y() - kMargin) / lineHeight_;
    VisualLine line = layout_.At(top_);
    for (int i = 0; i < row && layout_.Next(line); ++i) {
    }
    if (line.begin == line.end) {
        Select(line.begin, line.begin);
        return;
    }
    const std::size_t at =
        shapes_.ByteUnderX(Text(), Shape(line), std::int64_t{point.x() - kMargin} * 64);
    const Segment word = WordSegment(Text(), line.lineStart, line.lineEnd, at);
    Select(word.begin, word.end);
}

// A triple click selects the whole line under the pointer, every visual line of it, with its line
// break, as Qt's text fields do: a pasted line then ends where it ended.
void HistoryView::SelectLineAt(const QPoint& point)
{
    const VisualLine line = layout_.At(ByteAtPoint(point));
    Select(line.lineStart, line.lineEnd < Text().size() ? line.lineEnd + 2 : line.lineEnd);
}

void HistoryView::wheelEvent(QWheelEvent* event)
{
    // Three lines a notch (the desktop's setting), as scroll areas do; finer wheels add up.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ %= 120;
    if (notches != 0) ScrollBy(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void HistoryView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        update(ByteRect(caret_).adjusted(-1, 0, 1, 0));
        return;
    }
    if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
        return;
    }
    if (event->timerId() == dragScroll_.timerId()) {
        const QPoint at = mapFromGlobal(QCursor::pos());
        const int beyond = BeyondEdge(at.y());
        if (beyond != 0) {
            dragDirection_ = beyond < 0 ? -1 : 1;
            dragScroll_.start(AutoScrollInterval(beyond), this);
        }
        ScrollBy(dragDirection_);
        MoveCaret(ByteAtPoint(QPoint(at.x(), dragDirection_ < 0 ? 0 : height() - 1)), true);
        return;
    }
    QWidget::timerEvent(event);
}

}  // namespace ui
