/*
 * Keys and edits in the field are turned into calls on a HistoryFind, and each outcome goes
 * through Say, which shows it at the right end. Opening reserves the field's height at the bottom
 * of the history view and starts the find; closing undoes both and hands the focus back. While it
 * is open, new history text and font changes are followed too.
 */
#include "ui/find/FindField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "ui/OneLineField.h"
#include "ui/history/HistoryView.h"

namespace ui {

namespace {

QString OutcomeText(HistoryFind::Outcome outcome)
{
    switch (outcome) {
    case HistoryFind::Outcome::NotFound: return QStringLiteral("не найдено");
    case HistoryFind::Outcome::WrappedToStart: return QStringLiteral("с начала");
    case HistoryFind::Outcome::WrappedToEnd: return QStringLiteral("с конца");
    case HistoryFind::Outcome::Empty:
    case HistoryFind::Outcome::Found: break;
    }
    return {};
}

}  // namespace

FindField::FindField(HistoryView& history)
    : QLineEdit(&history), history_(history), find_(history), status_(new QLabel(this))
{
    hide();
    setPlaceholderText(QStringLiteral("найти"));
    setAccessibleName(QStringLiteral("найти"));
    setContextMenuPolicy(Qt::NoContextMenu);
    // A pasted text is one line here too, as in the window's other fields.
    KeepOneLine(*this);
    // The label lies over the field, so clicks on it must go through to the text below.
    status_->setAttribute(Qt::WA_TransparentForMouseEvents);
    status_->setForegroundRole(QPalette::PlaceholderText);
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& typed) { Say(find_.Type(typed)); });
    // A closed field ignores new text; otherwise its old text would be searched for and selected
    // again.
    connect(&history_, &HistoryView::TextShown, this, [this] {
        if (IsOpen()) Say(find_.TextChanged());
    });
}

void FindField::Toggle()
{
    if (IsOpen())
        Close();
    else
        Open();
}

void FindField::Open()
{
    // Taken before setFocus below, which would make this field the answer.
    focusBefore_ = QApplication::focusWidget();
    Place();
    show();
    raise();
    history_.SetBottomInset(height());
    setFocus(Qt::ShortcutFocusReason);
    // The text of the last find is kept and selected: typing replaces it, Enter goes on with it.
    selectAll();
    Say(find_.Start(text()));
}

void FindField::Close()
{
    if (!IsOpen()) return;
    find_.Stop();
    hide();
    history_.SetBottomInset(0);
    Say(HistoryFind::Outcome::Empty);
    // The QPointer is null if that widget has been destroyed meanwhile, or if nothing had the
    // focus; the history gets it then.
    QWidget* back = focusBefore_ ? focusBefore_.data() : &history_;
    back->setFocus(Qt::OtherFocusReason);
}

void FindField::FindNext() { Say(find_.Next()); }
void FindField::FindPrevious() { Say(find_.Previous()); }

QString FindField::Status() const { return status_->text(); }

void FindField::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        if (shift)
            FindPrevious();
        else
            FindNext();
        return;
    case Qt::Key_Escape: Close(); return;
    default: QLineEdit::keyPressEvent(event);
    }
}

void FindField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    status_->setGeometry(rect().adjusted(0, 0, -4, 0));
}

// The history's font steps larger or smaller, and this field's with it.
void FindField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() != QEvent::FontChange || !IsOpen()) return;
    Place();
    history_.SetBottomInset(height());
}

// Along the history area's bottom edge, as wide as the area, one line of the field's font high.
void FindField::Place()
{
    // With a font 16 pixels high in a history 400 high, the field is 22 high and begins at 378.
    const int h = fontMetrics().height() + 6;
    setGeometry(0, history_.height() - h, history_.width(), h);
}

void FindField::Say(HistoryFind::Outcome outcome)
{
    const QString said = OutcomeText(outcome);
    status_->setText(said);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The margin keeps typed text from running under the label: a label 60 wide takes 64, with the
    // 4 pixels resizeEvent leaves at the right. The label's text is set first because its size
    // hint depends on it.
    setTextMargins(0, 0, said.isEmpty() ? 0 : status_->sizeHint().width() + 4, 0);
    setAccessibleDescription(said);
}

}  // namespace ui
