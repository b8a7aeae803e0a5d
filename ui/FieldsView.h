#pragma once
// Puts the main window's fields on its controls and reads the typed ones back. The operations
// work on the fields as Windows-1251 bytes; the controls show them. The history text lives in the
// chat and the history area only displays it, so a change is mirrored the way it happened: a text
// that grew gets just its new tail, an unchanged one is only redrawn.
//
// What it does not do: run operations or decide when they run; that is the window's routing.
#include <QString>
#include <string>

#include "chat/HistoryChange.h"
#include "chat/MainFields.h"

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace ui {

struct FieldControls {
    QPlainTextEdit* history;
    QLineEdit* edit;
    QLineEdit* path;
    QLineEdit* name;
    QLineEdit* edit1;
    QTimer* timer;
};

class FieldsView {
public:
    // The history area keeps no undo steps: it is read-only, and each step would hold on to the
    // text it replaced. The typed fields hold one line each (OneLineField.h).
    explicit FieldsView(const FieldControls& controls);

    // Shows every field and the whole history text as they stand; the timer takes the interval
    // but is left stopped.
    void ShowAll(const chat::MainFields& fields, const std::string& history);
    // Copies the typed texts (Edit, Path, Name, Edit1) from the screen into the fields, and the
    // folder once more exactly as typed (typedPath).
    void CopyIn(chat::MainFields& fields);
    // The typed texts as they stand, in fields of their own, the rest at their defaults.
    chat::MainFields Typed() const;
    // Shows what changed since CopyIn: the typed fields and the timer as they stand, and the
    // history text as `change` says it changed. The input line may have been typed in since
    // CopyIn (the operation waited on the share): what it held then gives way to the field's new
    // text, and what was typed after it stays. The timer is started or stopped only when its
    // interval or switch changed: a running timer given the same interval again keeps its rhythm.
    void ShowChanges(const chat::MainFields& fields, const std::string& history,
                     const chat::HistoryChange& change);

private:
    void ShowHistory(const std::string& history, const chat::HistoryChange& change);
    void ShowTyped(QLineEdit* control, const std::string& text, std::string& shown);
    void ShowEdit(const std::string& text);
    void ShowTimer(const chat::TimerState& timer);

    FieldControls controls_;
    std::size_t shownHistoryBytes_ = 0;
    // The typed texts as the fields last held them; a control is only set when its field changed,
    // so one that did not change keeps its caret and any character Windows-1251 lacks.
    std::string shownEdit_, shownPath_, shownName_, shownEdit1_;
    QString copiedEdit_;  // the input line's text as CopyIn found it
    chat::TimerState shownTimer_{0, false};
};

// Moves the history area's caret to its start and shows its first line, with no selection.
void ShowHistoryFromStart(QPlainTextEdit& history);

} // namespace ui
