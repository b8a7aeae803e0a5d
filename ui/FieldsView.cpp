/*
 * Keeps copies of the texts and timer state last put on the controls, and compares new values with
 * them before touching a control. ShowAll sets every copy afresh; ShowChanges afterwards passes on
 * only the history and the timer, and Typed reads the controls without updating the copies.
 */
#include "ui/FieldsView.h"

#include <QLineEdit>
#include <QTimer>

#include "chat/HistoryReading.h"
#include "ui/history/HistoryView.h"
#include "ui/OneLineField.h"
#include "ui/ScreenText.h"

namespace ui {
namespace {

// The history view keeps line starts in 32 bits.
static_assert(chat::kHistoryCapacity <= HistoryLayout::kMaxText);

}  // namespace

FieldsView::FieldsView(const FieldControls& controls) : controls_(controls)
{
    for (QLineEdit* field : {controls_.edit, controls_.path, controls_.name, controls_.edit1})
        KeepOneLine(*field);
}

void FieldsView::ShowAll(const chat::MainFields& fields, const std::string& history)
{
    HistoryView::Change whole;
    whole.kind = HistoryView::Change::Kind::Replaced;
    controls_.history->Show(history, whole);
    // Gets all four ShowTyped calls past their equality test, so even an empty field replaces what
    // its control holds.
    shownEdit_ = shownPath_ = shownName_ = shownEdit1_ = "\x01";  // differs from any field's text
    ShowTyped(controls_.edit, fields.Edit, shownEdit_);
    ShowTyped(controls_.path, fields.Path, shownPath_);
    ShowTyped(controls_.name, fields.Name, shownName_);
    ShowTyped(controls_.edit1, fields.Edit1, shownEdit1_);
    // The timer takes its interval but does not run yet: nothing ticks before start-up has run.
    controls_.timer->stop();
    controls_.timer->setInterval(fields.Timer1.interval);
    // Recorded as switched off, so a first ShowChanges with the timer enabled passes the equality
    // test in ShowTimer even when the interval is the same.
    shownTimer_ = {fields.Timer1.interval, false};
}

chat::MainFields FieldsView::Typed() const
{
    chat::MainFields fields;
    fields.Edit = ToCp1251(controls_.edit->text());
    fields.Path = ToCp1251(controls_.path->text());
    // toStdString gives UTF-8, which keeps the characters that the Windows-1251 bytes in Path
    // cannot hold.
    fields.typedPath = controls_.path->text().toStdString();
    fields.Name = ToCp1251(controls_.name->text());
    fields.Edit1 = ToCp1251(controls_.edit1->text());
    return fields;
}

void FieldsView::ShowChanges(const chat::MainFields& fields, const std::string& history,
                             const chat::HistoryChange& change)
{
    controls_.history->Show(history, change);
    ShowTimer(fields.Timer1);
}

void FieldsView::ShowTyped(QLineEdit* control, const std::string& text, std::string& shown)
{
    if (text == shown) return;
    control->setText(FromCp1251(text));
    shown = text;
}

void FieldsView::ShowTimer(const chat::TimerState& timer)
{
    if (timer.interval == shownTimer_.interval && timer.enabled == shownTimer_.enabled) return;
    if (timer.Ticks())
        controls_.timer->start(timer.interval);
    else
        controls_.timer->stop();
    shownTimer_ = timer;
}

}  // namespace ui
