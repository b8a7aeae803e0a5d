#pragma once
// The history area: a read-only view of the history text that draws its visible lines straight
// from the text the chat holds (Windows-1251 bytes, CR LF between lines), wrapping them at its
// width. Nothing of the text is copied: only what is drawn, copied or read out by a screen reader
// is converted for the screen, so a long history costs little beyond the text itself, and a line
// of any length is wrapped only as far as it is shown.
//
// It behaves as the history area always has: word wrap at the width by the Unicode line breaking
// rules (after blanks, hyphens, slashes; inside a word only where the word does not fit), no
// scroll bars, the palette's text colours (base and text, highlight for the selection), rows of
// whole pixels at the font's line spacing, the lines shaped and kerned as Qt draws text; a caret
// and a selection moved by the mouse (click, drag that scrolls faster the farther the pointer is
// from the view, double click for a word, triple click for the whole line with its line break,
// shift+click) and the keys (arrows, ctrl+arrows by words, Home/End, PgUp/PgDn, ctrl+Home/End,
// shift to extend); every selection made by the user is offered as the X11 primary selection;
// ctrl+A and ctrl+C copy what is shown as Unicode; the wheel scrolls; typing changes nothing.
// Control bytes and NUL show as marks (HistoryMarks.h). Screen readers read it through the
// accessibility interface (HistoryAccessible.h), counting each CR LF as one character.
//
// While the window's find runs, it highlights every match of the find text on screen, ignoring
// case (HistoryViewMatches.cpp), and keeps the rows under the find field clear of the caret.
//
// What it does not do: menus, the click that toggles translucency, F1 (the window's routing sees
// those first), the find itself, or change the text.
#include <QBasicTimer>
#include <QWidget>
#include <cstddef>
#include <string>
#include <utility>

#include "text/TextChange.h"
#include "ui/history/HistoryLayout.h"
#include "ui/history/LineShapes.h"

namespace ui {

class HistoryView : public QWidget {
    Q_OBJECT
public:
    // How the text changed since it was last shown, and where that leaves the caret.
    // How the text changed since the last call: the same type the chat tells it in.
    using Change = text::TextChange;

    explicit HistoryView(QWidget* parent = nullptr);
    ~HistoryView() override;

    // Shows `text` as `change` says it changed since the last call. The reference is kept: the
    // text must stay as it is until the next call, which tells what changed meanwhile. A replaced
    // or read text shows from its first line with the caret at the start; a line added by this
    // window puts the caret after it, scrolled into view.
    void Show(const std::string& text, const Change& change);
    // The first line at the top, the caret at the start, nothing selected.
    void ShowFromStart();

    // Positions in bytes of the text.
    std::size_t Caret() const { return caret_; }
    std::size_t Anchor() const { return anchor_; }
    std::size_t FirstShownByte() const { return top_; }
    bool HasSelection() const { return caret_ != anchor_; }

    // The text in characters, as the screen and the accessibility interface count it: each CR LF
    // one "\n", each other byte one character.
    std::size_t CharacterCount() const;
    QString Characters(std::size_t from, std::size_t to) const;
    std::size_t CharacterOfByte(std::size_t byte) const;
    std::size_t ByteOfCharacter(std::size_t character) const;
    QString SelectedText() const;
    // The word, run of blanks, piece of punctuation or line break that holds `byte`, in bytes
    // [first, second); at the text's end, the empty stretch there.
    std::pair<std::size_t, std::size_t> WordAround(std::size_t byte) const;
    // Moves the caret to `caret`, selecting from `anchor` (both in bytes), and scrolls it into
    // view.
    void Select(std::size_t anchor, std::size_t caret);
    void SelectAll();
    // Puts the selection on the clipboard; without one nothing changes.
    void Copy();
    // Scrolls so that `byte` is shown, the caret staying where it is.
    void ScrollTo(std::size_t byte);

    // Where the character at byte `byte` is drawn, in the view's coordinates (empty when not on
    // screen), and the position a point in the view stands for.
    QRect ByteRect(std::size_t byte);
    std::size_t ByteAtPoint(const QPoint& point);
    // The visual lines on screen, top to bottom, as they are drawn.
    QStringList VisibleLines();
    // How many visual lines the view shows whole, and the height of each in pixels.
    int Rows() const;
    int RowHeight() const { return lineHeight_; }
    // How often the text scrolls by a row while the mouse drags `distance` pixels beyond the
    // view's top or bottom edge, in milliseconds: the farther, the faster, as Qt's text fields do.
    static int AutoScrollInterval(int distance);

    // Highlights every match of `cp1251Needle` on screen, ignoring case for Latin and Cyrillic
    // letters; an empty one highlights nothing.
    void HighlightMatches(std::string cp1251Needle);
    const std::string& HighlightedNeedle() const { return matchNeedle_; }
    // The height of the band along the bottom edge that another control covers: the rows there
    // count as not shown, so that the caret and the selection are scrolled above it.
    void SetBottomInset(int pixels);

    HistoryLayout& Layout() { return layout_; }
    std::string_view Text() const { return layout_.Text(); }

signals:
    // Show() has shown a text that changed.
    void TextShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The room between the edges and the text, as the text fields always had it.
    static constexpr int kMargin = 4;

    void TakeFont();
    void TakeWidth();
    void Repaint();
    // Moves the caret (the anchor too unless `extend`), scrolls it into view, redraws.
    void MoveCaret(std::size_t caret, bool extend);
    void EnsureVisible(std::size_t byte);
    // Puts the selection on the X11 primary selection, to be pasted with the middle button.
    void OfferSelection();
    // The visual line as drawn, its characters shaped.
    const ShapedLine& Shape(const VisualLine& line);
    std::size_t WordLeft(std::size_t byte) const;
    std::size_t WordRight(std::size_t byte) const;
    void SelectWordAt(const QPoint& point);
    void SelectLineAt(const QPoint& point);
    // The distance of `y` beyond the top (negative) or bottom (positive) edge, 0 inside.
    int BeyondEdge(int y) const;
    // The top moved by `lines` visual lines, within the text.
    void ScrollBy(int lines);
    std::size_t LastTop();
    std::size_t StepCharacter(std::size_t byte, int direction) const;
    std::size_t Clamped(const VisualLine& line, std::int64_t x);
    void DrawLine(QPainter& painter, const VisualLine& line, qreal y);
    // Fills the places of the matches on `line` (HighlightMatches), under its text.
    void DrawMatches(QPainter& painter, const VisualLine& line, const ShapedLine& shape, qreal y);
    // The top of visual line `row` on screen.
    qreal RowTop(int row) const;
    void RestartBlink();
    void TellCaretMoved();
    void TellTextChanged(const Change& change, std::size_t oldCharacters);

    HistoryLayout layout_;
    const std::string* text_ = nullptr;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::size_t top_ = 0;        // where the top visual line begins
    std::int64_t wantedX_ = -1;  // the column Up and Down keep, or -1
    // As Qt's text fields lay lines out: each row the font's line spacing (ascent, descent and
    // leading) rounded up to a whole pixel, so every row has the same height.
    int lineHeight_ = 1;
    qreal ascent_ = 0;
    LineShapes shapes_;
    bool caretShown_ = true;
    QBasicTimer blink_;
    QBasicTimer dragScroll_;
    int dragDirection_ = 0;
    QBasicTimer tripleClick_;  // runs for a double click's interval after a double click
    QPoint tripleClickPoint_;
    bool dragging_ = false;
    int wheelRemainder_ = 0;
    std::string matchNeedle_;
    int bottomInset_ = 0;
};

}  // namespace ui
