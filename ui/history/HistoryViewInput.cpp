// The history view's answers to the keyboard, the mouse and the wheel.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "ui/history/HistoryView.h"

namespace ui {
namespace {

// What a key does to the caret; each has a Select... twin that extends the selection.
enum class Move { None, Left, Right, WordLeft, WordRight, Up, Down, Home, End, PageUp, PageDown,
                  Start, Finish };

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

bool IsWordCharacter(char c)
{
    return !HistoryLayout::IsBlank(c) && c != '\r' && c != '\n';
}

} // namespace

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
    const bool vertical = what == Move::Up || what == Move::Down || what == Move::PageUp ||
                          what == Move::PageDown;
    if (vertical && wantedX_ < 0) wantedX_ = layout_.XOf(line, caret_);
    const std::int64_t wantedX = wantedX_;
    std::size_t caret = caret_;
    switch (what) {
    case Move::Left: caret = StepCharacter(caret, -1); break;
    case Move::Right: caret = StepCharacter(caret, +1); break;
    case Move::WordLeft:
        while (caret > 0 && !IsWordCharacter(text[caret - 1])) caret = StepCharacter(caret, -1);
        while (caret > 0 && IsWordCharacter(text[caret - 1])) --caret;
        break;
    case Move::WordRight:
        while (caret < text.size() && IsWordCharacter(text[caret])) ++caret;
        while (caret < text.size() && !IsWordCharacter(text[caret])) caret = StepCharacter(caret, +1);
        break;
    case Move::Up:
    case Move::Down: {
        VisualLine next = line;
        if (what == Move::Up ? layout_.Previous(next) : layout_.Next(next)) caret = Clamped(next, wantedX);
        break;
    }
    case Move::PageUp:
    case Move::PageDown: {
        // The page moves and the caret with it, by the rows the view shows whole.
        VisualLine next = line;
        const int rows = Rows();
        for (int i = 0; i < rows && (what == Move::PageUp ? layout_.Previous(next) : layout_.Next(next)); ++i) {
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
}

void HistoryView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = true;
    wantedX_ = -1;
    MoveCaret(ByteAtPoint(event->position().toPoint()),
              event->modifiers().testFlag(Qt::ShiftModifier));
}

void HistoryView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    // Above or below the view the text scrolls on by itself while the button stays down.
    dragDirection_ = at.y() < 0 ? -1 : at.y() >= height() ? 1 : 0;
    if (dragDirection_ != 0 && !dragScroll_.isActive()) dragScroll_.start(50, this);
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
    // What the mouse selected is the X11 primary selection, to be pasted with the middle button.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

// A double click selects the word under the pointer (a run of characters between blanks and
// line breaks), or the one character there when that is a blank.
void HistoryView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const std::string_view text = Text();
    std::size_t at = ByteAtPoint(event->position().toPoint());
    const VisualLine line = layout_.At(at);
    // The point stands between two characters: take the one it lies on.
    if (at > line.begin && (at == line.end || !IsWordCharacter(text[at])) && IsWordCharacter(text[at - 1]))
        --at;
    std::size_t begin = at, end = at;
    if (at < text.size() && IsWordCharacter(text[at])) {
        while (begin > 0 && IsWordCharacter(text[begin - 1])) --begin;
        while (end < text.size() && IsWordCharacter(text[end])) ++end;
    } else if (at < text.size()) {
        end = StepCharacter(at, +1);
    }
    dragging_ = true;
    Select(begin, end);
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
    if (event->timerId() == dragScroll_.timerId()) {
        ScrollBy(dragDirection_);
        const QPoint at = mapFromGlobal(QCursor::pos());
        MoveCaret(ByteAtPoint(QPoint(at.x(), dragDirection_ < 0 ? 0 : height() - 1)), true);
        return;
    }
    QWidget::timerEvent(event);
}

} // namespace ui
