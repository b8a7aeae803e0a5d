#pragma once
// Find in the history: the text typed in the find field is looked for in the history view's
// text, ignoring case for Latin and Cyrillic letters (text/CaseFoldSearch.h). Typing finds from
// where the find began, the caret or the selection's start, and after each step from the current
// match; the next and the previous match wrap at the ends. The current match is selected and
// scrolled into view, every match on screen highlighted. When the view shows a changed text (new
// lines, a clear, a rewrite) the current match is kept if it still stands, else found anew.
//
// A text with a character that Windows-1251 lacks is in no history: not found.
#include <QString>
#include <cstddef>
#include <optional>
#include <string>

namespace ui {

class HistoryView;

class HistoryFind {
public:
    enum class Outcome {
        Empty,  // nothing to find
        Found,
        WrappedToStart,  // found after going on from the text's start
        WrappedToEnd,    // found after going on from the text's end
        NotFound,
    };

    explicit HistoryFind(HistoryView& view) : view_(view) {}

    // Begins at the view's caret (its selection's start) with `typed`.
    Outcome Start(const QString& typed);
    // The text in the field has become `typed`.
    Outcome Type(const QString& typed);
    Outcome Next();
    Outcome Previous();
    // The view has shown a changed text.
    Outcome TextChanged();
    // The find is over: nothing highlighted; the current match stays selected.
    void Stop();

    // The current match's first byte, if there is one.
    std::optional<std::size_t> Current() const { return current_; }

private:
    Outcome FindFrom(std::size_t from);
    void SelectCurrent();

    HistoryView& view_;
    std::string needle_;      // in Windows-1251; empty: nothing to find
    bool lacking_ = false;    // the typed text has a character Windows-1251 lacks
    std::size_t origin_ = 0;  // where typing finds from
    std::optional<std::size_t> current_;
};

}  // namespace ui
