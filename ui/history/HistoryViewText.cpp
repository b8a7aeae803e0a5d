// The history view's text in characters, as the screen, the clipboard and screen readers get it,
// and what screen readers are told when it changes.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>

#include "ui/history/HistoryView.h"
#include "ui/history/HistoryCharacters.h"

namespace ui {

std::size_t HistoryView::CharacterCount() const { return layout_.Lines().CharacterCount(); }

// LineIndex keeps no text, so Text() is handed over with each lookup and has to be the text the
// index was last built for.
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
    // Both ends are limited to the indexed text, and a `to` before `from` is raised to it, so a
    // reversed range gives an empty string instead of an underflowing length.
    const std::size_t begin = ByteOfCharacter(from);
    const std::size_t end = ByteOfCharacter(std::max(from, to));
    return HistoryScreenText(Text().substr(begin, end - begin));
}

QString HistoryView::SelectedText() const
{
    // The anchor lies after the caret when the selection was made backwards; both are byte
    // offsets.
    const std::size_t from = std::min(anchor_, caret_);
    return HistoryScreenText(Text().substr(from, std::max(anchor_, caret_) - from));
}

void HistoryView::Copy()
{
    if (!HasSelection()) return;
    QGuiApplication::clipboard()->setText(SelectedText());
}

void HistoryView::TellCaretMoved()
{
    if (!QAccessible::isActive()) return;
    // caret_ counts bytes, while the event counts a CR LF as one: in "a\r\nb" a caret at byte 3 is
    // told as 2.
    const int caret = static_cast<int>(CharacterOfByte(caret_));
    QAccessibleTextCursorEvent moved(this, caret);
    QAccessible::updateAccessibility(&moved);
    const int anchor = static_cast<int>(CharacterOfByte(anchor_));
    QAccessibleTextSelectionEvent selected(this, std::min(anchor, caret), std::max(anchor, caret));
    // The ends were put in order above, so the caret's own end has to be named.
    selected.setCursorPosition(caret);
    QAccessible::updateAccessibility(&selected);
}

// As the text fields told it: the new characters, and as many blanks as characters went.
void HistoryView::TellTextChanged(const Change& change, std::size_t oldCharacters)
{
    if (!QAccessible::isActive()) return;
    // Counted from the index, which must already cover the new text, while `oldCharacters` is the
    // count from before the change.
    const std::size_t count = CharacterCount();
    if (change.kind == Change::Kind::Extended) {
        const std::size_t from = CharacterOfByte(change.keptBytes);
        // Told as an insertion only if nothing old was replaced: with 10 old characters and a
        // first new one at 8, the whole text is told as updated below.
        if (from >= oldCharacters) {
            QAccessibleTextInsertEvent inserted(this, static_cast<int>(from),
                                                Characters(from, count));
            QAccessible::updateAccessibility(&inserted);
            return;
        }
    }
    QAccessibleTextUpdateEvent updated(
        this, 0, QString(static_cast<qsizetype>(oldCharacters), u' '), Characters(0, count));
    QAccessible::updateAccessibility(&updated);
}

}  // namespace ui
