#pragma once
// Puts the main window's fields on its controls and reads the typed ones back. The operations
// work on the fields as Windows-1251 bytes; the controls show them. The history text lives in the
// chat and the history area draws it from there, told how it changed: a text that grew is looked
// at only in its new tail, an unchanged one is only redrawn.
//
// What it does not do: run operations or decide when they run; that is the window's routing.
#include <QString>
#include <string>

#include "chat/HistoryChange.h"
#include "chat/MainFields.h"

class QLineEdit;
class QTimer;

namespace ui {

class HistoryView;

struct FieldControls {
    HistoryView* history;
    QLineEdit* edit;
    QLineEdit* path;
    QLineEdit* name;
    QLineEdit* edit1;
    QTimer* timer;
};

class FieldsView {
public:
    // The typed fields hold one line each (OneLineField.h).
    explicit FieldsView(const FieldControls& controls);

    // Shows every field and the whole history text as they stand; the timer takes the interval
    // but is left stopped.
    void ShowAll(const chat::MainFields& fields, const std::string& history);
    // The typed texts as they stand (Edit, Path, Name, Edit1, and the folder once more exactly as
    // typed), in fields of their own, the rest at their defaults: what an operation works on,
    // taken when the user acts.
    chat::MainFields Typed() const;
    // Shows what an operation changed: the timer as it stands, and the history text as `change`
    // says it changed. The typed fields are the user's: an operation that ran on what they held
    // when he acted leaves them as he has typed them since. The timer is started or stopped only
    // when its interval or switch changed: a running timer given the same interval again keeps its
    // rhythm.
    void ShowChanges(const chat::MainFields& fields, const std::string& history,
                     const chat::HistoryChange& change);

private:
    void ShowTyped(QLineEdit* control, const std::string& text, std::string& shown);
    void ShowTimer(const chat::TimerState& timer);

    FieldControls controls_;
    // The typed texts as the fields last held them; a control is only set when its field changed,
    // so one that did not change keeps its caret and any character Windows-1251 lacks.
    std::string shownEdit_, shownPath_, shownName_, shownEdit1_;
    chat::TimerState shownTimer_{0, false};
};

}  // namespace ui
