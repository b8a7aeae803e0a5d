#pragma once
// The history view as screen readers see it: a read-only, multi-line text whose characters,
// caret, selection and character places are read through QAccessibleTextInterface, as they were
// from the text field it replaces. Characters are counted as the view shows them: each CR LF is
// one "\n". Lines are the visual lines on screen; words are the view's own (the same as a double
// click selects); sentences and paragraphs are looked for around the offset asked about, never in
// a copy of the whole history.
#include <QAccessibleWidget>

namespace ui {

class HistoryView;

class HistoryAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HistoryAccessible(HistoryView* view);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    enum class Where { Before, At, After };
    QString Around(int offset, QAccessible::TextBoundaryType boundaryType, Where where,
                   int* startOffset, int* endOffset) const;
    QString WordAround(int offset, Where where, int* startOffset, int* endOffset) const;
    QString VisualLineAround(int offset, Where where, int* startOffset, int* endOffset) const;
    HistoryView* View() const;
};

// Makes the accessibility framework use HistoryAccessible for every history view (once).
void InstallHistoryAccessible();

}  // namespace ui
