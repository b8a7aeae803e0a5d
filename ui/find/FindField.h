#pragma once
// The find field: a one-line text field inside the history area, along its bottom edge, shown by
// ctrl+F. It finds as the user types (HistoryFind.h); Enter or F3 finds the next match, shift+Enter
// or shift+F3 the previous; what came of it ("не найдено", the wrap at an end) shows at the
// field's right end and as its accessible description, never in a box. Esc (or ctrl+F again)
// closes it and gives the focus back to where it was. To the accessibility interface it is an
// ordinary text field, named as its placeholder says.
//
// It covers the history's bottom rows while open: the view keeps its caret above it.
#include <QLineEdit>
#include <QPointer>

#include "ui/find/HistoryFind.h"

class QLabel;

namespace ui {

class HistoryView;

class FindField : public QLineEdit {
    Q_OBJECT
public:
    // The field, hidden, inside `history`.
    explicit FindField(HistoryView& history);

    // Opens the field with the focus in it, or closes it when open.
    void Toggle();
    void Open();
    void Close();
    bool IsOpen() const { return isVisible(); }
    void FindNext();
    void FindPrevious();

    // What the field says at its right end, empty when nothing.
    QString Status() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Place();
    void Say(HistoryFind::Outcome outcome);

    HistoryView& history_;
    HistoryFind find_;
    QLabel* status_;
    QPointer<QWidget> focusBefore_;
};

}  // namespace ui
