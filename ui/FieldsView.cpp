#include "ui/FieldsView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <string_view>

#include "ui/OneLineField.h"
#include "ui/ScreenText.h"

namespace ui {
namespace {

// Where the first `bytes` bytes of a history text end in the history area: every CR LF pair is
// one line break there, every other byte one character (Windows-1251 has one byte a character).
int DocumentPosition(std::string_view text, std::size_t bytes)
{
    const std::string_view head = text.substr(0, bytes);
    std::size_t pairs = 0;
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;
         at = head.find("\r\n", at + 2))
        ++pairs;
    return static_cast<int>(bytes - pairs);
}

// Puts `text` in place of the cursor's selection a piece at a time, in one edit, so that a long
// history never exists whole as a second copy in UTF-8 and UTF-16 beside the document: those
// copies, three to four times the history's size, would otherwise set the window's peak memory.
// A piece never ends between the CR and the LF of one line break, which would make two.
void InsertInPieces(QTextCursor& cursor, std::string_view text)
{
    constexpr std::size_t kPiece = 1 << 20;
    cursor.beginEditBlock();
    while (!text.empty()) {
        std::size_t length = std::min(text.size(), kPiece);
        if (length < text.size() && text[length - 1] == '\r') --length;
        cursor.insertText(FromCp1251(text.substr(0, length)));
        text.remove_prefix(length);
    }
    cursor.endEditBlock();
}

void PlaceCaret(QPlainTextEdit& history, chat::HistoryChange::Caret caret)
{
    if (caret == chat::HistoryChange::Caret::Start) {
        ShowHistoryFromStart(history);
        return;
    }
    history.moveCursor(QTextCursor::End);
    history.ensureCursorVisible();
}

} // namespace

void ShowHistoryFromStart(QPlainTextEdit& history)
{
    QTextCursor start(history.document());
    start.movePosition(QTextCursor::Start);
    history.setTextCursor(start);
    history.verticalScrollBar()->setValue(history.verticalScrollBar()->minimum());
}

FieldsView::FieldsView(const FieldControls& controls) : controls_(controls)
{
    controls_.history->setUndoRedoEnabled(false);
    for (QLineEdit* field : {controls_.edit, controls_.path, controls_.name, controls_.edit1})
        KeepOneLine(*field);
}

void FieldsView::ShowAll(const chat::MainFields& fields, const std::string& history)
{
    chat::HistoryChange whole;
    whole.kind = chat::HistoryChange::Kind::Replaced;
    ShowHistory(history, whole);
    shownEdit_ = shownPath_ = shownName_ = shownEdit1_ = "\x01";  // differs from any field's text
    ShowTyped(controls_.edit, fields.Edit, shownEdit_);
    ShowTyped(controls_.path, fields.Path, shownPath_);
    ShowTyped(controls_.name, fields.Name, shownName_);
    ShowTyped(controls_.edit1, fields.Edit1, shownEdit1_);
    // The timer takes its interval but does not run yet: nothing ticks before start-up has run.
    controls_.timer->stop();
    controls_.timer->setInterval(fields.Timer1.interval);
    shownTimer_ = {fields.Timer1.interval, false};
}

void FieldsView::CopyIn(chat::MainFields& fields)
{
    copiedEdit_ = controls_.edit->text();
    fields.Edit = shownEdit_ = ToCp1251(copiedEdit_);
    fields.Path = shownPath_ = ToCp1251(controls_.path->text());
    fields.typedPath = controls_.path->text().toStdString();
    fields.Name = shownName_ = ToCp1251(controls_.name->text());
    fields.Edit1 = shownEdit1_ = ToCp1251(controls_.edit1->text());
}

chat::MainFields FieldsView::Typed() const
{
    chat::MainFields fields;
    fields.Edit = ToCp1251(controls_.edit->text());
    fields.Path = ToCp1251(controls_.path->text());
    fields.typedPath = controls_.path->text().toStdString();
    fields.Name = ToCp1251(controls_.name->text());
    fields.Edit1 = ToCp1251(controls_.edit1->text());
    return fields;
}

void FieldsView::ShowChanges(const chat::MainFields& fields, const std::string& history,
                             const chat::HistoryChange& change)
{
    ShowHistory(history, change);
    ShowEdit(fields.Edit);
    ShowTyped(controls_.path, fields.Path, shownPath_);
    ShowTyped(controls_.name, fields.Name, shownName_);
    ShowTyped(controls_.edit1, fields.Edit1, shownEdit1_);
    ShowTimer(fields.Timer1);
}

void FieldsView::ShowHistory(const std::string& text, const chat::HistoryChange& change)
{
    QPlainTextEdit& history = *controls_.history;
    switch (change.kind) {
    case chat::HistoryChange::Kind::None:
        if (change.redraw) history.viewport()->update();
        return;
    case chat::HistoryChange::Kind::Replaced: {
        history.setPlainText(QString());
        QTextCursor cursor(history.document());
        InsertInPieces(cursor, text);
        break;
    }
    case chat::HistoryChange::Kind::Extended: {
        // The history text's line breaks are all CR LF, so the kept part never ends inside one.
        const std::size_t kept =
            std::min({change.keptBytes, shownHistoryBytes_, text.size()});
        QTextCursor cursor(history.document());
        // The usual case, all that was shown kept: the new tail goes at the end, and nothing
        // costs more than the tail does, however long the history.
        if (kept == shownHistoryBytes_ && (kept == 0 || text[kept - 1] != '\r')) {
            cursor.movePosition(QTextCursor::End);
        } else {
            cursor.setPosition(DocumentPosition(text, kept));
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        InsertInPieces(cursor, std::string_view(text).substr(kept));
        break;
    }
    }
    shownHistoryBytes_ = text.size();
    PlaceCaret(history, change.caret);
}

void FieldsView::ShowTyped(QLineEdit* control, const std::string& text, std::string& shown)
{
    if (text == shown) return;
    control->setText(FromCp1251(text));
    shown = text;
}

void FieldsView::ShowEdit(const std::string& text)
{
    if (text == shownEdit_) return;
    const QString now = controls_.edit->text();
    // A text edited inside what was copied in is the user's own now, and stays as it is.
    if (now.startsWith(copiedEdit_))
        controls_.edit->setText(FromCp1251(text) + now.mid(copiedEdit_.size()));
    shownEdit_ = text;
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

} // namespace ui
