/*
 * Answers screen readers' questions about the history by turning their character offsets into the
 * view's bytes, and the results back into characters. Qt gets here through the factory that
 * InstallHistoryAccessible registers, then asks interface_cast for the text interface. Requests
 * for text near an offset meet in Around, which sends visual lines to VisualLineAround and words
 * to WordAround, and has Qt search a few lines for the other boundaries. Caret, selection and text
 * stay in the view and are read from it at each call.
 */
#include "ui/history/HistoryAccessible.h"

#include <algorithm>

#include "ui/history/HistoryView.h"
#include "ui/history/LineIndex.h"
#include "ui/history/HistoryCharacters.h"

namespace ui {
namespace {

// A short piece of the history as a text of its own, so that Qt's own search for word, sentence
// and paragraph boundaries runs on it instead of on the whole history.
class PieceOfText : public QAccessibleTextInterface {
public:
    explicit PieceOfText(QString text) : text_(std::move(text)) {}
    // Qt's inherited search reads the piece through text() and characterCount() alone; the other
    // overrides are there because the interface declares them pure virtual.
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text_.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QString text_;
};

QAccessibleInterface* HistoryFactory(const QString& className, QObject* object)
{
    // Qt passes the name of the object's own class or of a base of it, so a match makes the cast
    // valid. A null result lets Qt go on looking.
    if (className == QLatin1String(HistoryView::staticMetaObject.className()) && object != nullptr)
        return new HistoryAccessible(static_cast<HistoryView*>(object));
    return nullptr;
}

}  // namespace

void InstallHistoryAccessible()
{
    // The initializer of a local static runs on the first call only; the comma gives it a value,
    // as installFactory returns none.
    static const bool installed = (QAccessible::installFactory(HistoryFactory), true);
    (void)installed;
}

HistoryAccessible::HistoryAccessible(HistoryView* view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

HistoryView* HistoryAccessible::View() const { return static_cast<HistoryView*>(widget()); }

QAccessible::State HistoryAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString HistoryAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value) return View()->Characters(0, View()->CharacterCount());
    return QAccessibleWidget::text(t);
}

void* HistoryAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // The text interface is the second base, with its own address within the object. The caller
    // casts the void pointer straight back to that base, so the cast must come before the type is
    // lost.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void HistoryAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !View()->HasSelection()) return;
    // The caret stands before the anchor when the selection was made backwards: anchor 9 and caret
    // 4 are reported as 4 to 9.
    const auto anchor = static_cast<int>(View()->CharacterOfByte(View()->Anchor()));
    const auto caret = static_cast<int>(View()->CharacterOfByte(View()->Caret()));
    *startOffset = std::min(anchor, caret);
    *endOffset = std::max(anchor, caret);
}

int HistoryAccessible::selectionCount() const { return View()->HasSelection() ? 1 : 0; }

void HistoryAccessible::addSelection(int startOffset, int endOffset)
{
    // The view has one selection, number 0, so adding one replaces it.
    setSelection(0, startOffset, endOffset);
}

void HistoryAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0) View()->Select(View()->Caret(), View()->Caret());
}

void HistoryAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0) return;
    // A negative offset counts as 0; turned unsigned as it is, -1 would become the largest value.
    View()->Select(View()->ByteOfCharacter(std::max(0, startOffset)),
                   View()->ByteOfCharacter(std::max(0, endOffset)));
}

int HistoryAccessible::cursorPosition() const
{
    return static_cast<int>(View()->CharacterOfByte(View()->Caret()));
}

void HistoryAccessible::setCursorPosition(int position)
{
    const std::size_t byte = View()->ByteOfCharacter(std::max(0, position));
    View()->Select(byte, byte);
}

QString HistoryAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset < 0 || endOffset < startOffset) return {};
    return View()->Characters(static_cast<std::size_t>(startOffset),
                              static_cast<std::size_t>(endOffset));
}

int HistoryAccessible::characterCount() const { return static_cast<int>(View()->CharacterCount()); }

QRect HistoryAccessible::characterRect(int offset) const
{
    const QRect shown = View()->ByteRect(View()->ByteOfCharacter(std::max(0, offset)));
    if (shown.isEmpty()) return {};
    return QRect(View()->mapToGlobal(shown.topLeft()), shown.size());
}

int HistoryAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = View()->mapFromGlobal(point);
    if (!View()->rect().contains(local)) return -1;
    return static_cast<int>(View()->CharacterOfByte(View()->ByteAtPoint(local)));
}

void HistoryAccessible::scrollToSubstring(int startIndex, int)
{
    View()->ScrollTo(View()->ByteOfCharacter(std::max(0, startIndex)));
}

// No formatting: the whole text is one run without attributes.
QString HistoryAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

QString HistoryAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const
{
    return Around(offset, boundaryType, Where::Before, startOffset, endOffset);
}

QString HistoryAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const
{
    return Around(offset, boundaryType, Where::After, startOffset, endOffset);
}

QString HistoryAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const
{
    return Around(offset, boundaryType, Where::At, startOffset, endOffset);
}

// The offsets start at -1, which the early returns here and in the two helpers leave in place to
// say that nothing was found. An offset equal to the count is accepted: it is the place after the
// last character.
QString HistoryAccessible::Around(int offset, QAccessible::TextBoundaryType boundaryType,
                                  Where where, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    if (offset < 0 || offset > count) return {};
    if (boundaryType == QAccessible::NoBoundary) {
        if (where != Where::At) return {};
        *startOffset = 0;
        *endOffset = count;
        return text(0, count);
    }
    if (boundaryType == QAccessible::LineBoundary)
        return VisualLineAround(offset, where, startOffset, endOffset);
    if (boundaryType == QAccessible::WordBoundary)
        return WordAround(offset, where, startOffset, endOffset);

    // The line holding the offset and the lines on either side of it.
    const std::string_view history = View()->Text();
    const std::size_t byte = View()->ByteOfCharacter(static_cast<std::size_t>(offset));
    std::size_t from = LineStartBefore(history, byte);
    // Taking 2 off steps over the CR LF to the end of the line before; the test keeps a first
    // line, at 0, from wrapping round.
    if (from >= 2) from = LineStartBefore(history, from - 2);
    std::size_t to = LineEndAfter(history, byte);
    if (to < history.size()) to = LineEndAfter(history, to + 2);
    // With the lines ab, cd, ef and gh, offset 7 (the f) is byte 9. The piece is bytes 4 to 14,
    // the lines cd, ef and gh, and base is 3, so Qt is asked about character 4 of it. Cutting at
    // whole lines splits no CR LF, so the piece counts characters as the view does.
    const auto base = static_cast<int>(View()->CharacterOfByte(from));
    const PieceOfText piece(HistoryScreenText(history.substr(from, to - from)));
    QString found;
    switch (where) {
    case Where::Before:
        found = piece.textBeforeOffset(offset - base, boundaryType, startOffset, endOffset);
        break;
    case Where::At:
        found = piece.textAtOffset(offset - base, boundaryType, startOffset, endOffset);
        break;
    case Where::After:
        found = piece.textAfterOffset(offset - base, boundaryType, startOffset, endOffset);
        break;
    }
    // A -1 must stay -1: with a base of 3 it would become 2, which looks like a real place.
    if (*startOffset >= 0) *startOffset += base;
    if (*endOffset >= 0) *endOffset += base;
    return found;
}

// Words are the view's own, as a double click and ctrl+arrows find them: a word, a run of blanks,
// a piece of punctuation, or a line break.
QString HistoryAccessible::WordAround(int offset, Where where, int* startOffset,
                                      int* endOffset) const
{
    HistoryView* view = View();
    std::size_t byte = view->ByteOfCharacter(static_cast<std::size_t>(offset));
    if (where == Where::Before) {
        const std::size_t begin = view->WordAround(byte).first;
        if (begin == 0) return {};
        byte = view->WordAround(begin - 1).first;
        // A line break is one unit of two bytes. When the lookup stops at its LF, step back to the
        // CR so that the whole break is taken: in ab, CR, LF, cd, byte 3 becomes 2.
        if (byte > 0 && view->Text().substr(byte - 1, 2) == "\r\n") --byte;
    } else if (where == Where::After) {
        // The end of this word is where the next one starts; at the end of the text there is none.
        byte = view->WordAround(byte).second;
        if (byte >= view->Text().size()) return {};
    }
    const auto [begin, end] = view->WordAround(byte);
    *startOffset = static_cast<int>(view->CharacterOfByte(begin));
    *endOffset = static_cast<int>(view->CharacterOfByte(end));
    return text(*startOffset, *endOffset);
}

// A line runs from the start of a visual line to the start of the next one, its line break
// included, as screen readers expect.
QString HistoryAccessible::VisualLineAround(int offset, Where where, int* startOffset,
                                            int* endOffset) const
{
    HistoryLayout& layout = View()->Layout();
    VisualLine line = layout.At(View()->ByteOfCharacter(static_cast<std::size_t>(offset)));
    // Previous and Next move the line itself and return false at the text's start or end, where
    // the offsets stay -1.
    if (where == Where::Before && !layout.Previous(line)) return {};
    if (where == Where::After && !layout.Next(line)) return {};
    *startOffset = static_cast<int>(View()->CharacterOfByte(line.begin));
    // VisualLine::end leaves out the CR LF, so the end is taken from the next line's start: in ab,
    // CR, LF, cd, with no wrapping, offset 1 gives 0 to 3. The last visual line has no next and
    // runs to the count.
    VisualLine next = line;
    *endOffset = layout.Next(next) ? static_cast<int>(View()->CharacterOfByte(next.begin))
                                   : characterCount();
    return text(*startOffset, *endOffset);
}

}  // namespace ui
