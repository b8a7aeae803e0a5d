/*
 * The typed text becomes a Windows-1251 needle, and searches over the view's text give byte
 * offsets that are selected there. Two positions carry the state: the current match, from which
 * Next and Previous step, and the origin, from which typing searches. Start sets the origin, and
 * later finds move it along.
 */
#include "ui/find/HistoryFind.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "text/CaseFoldSearch.h"
#include "ui/history/HistoryView.h"

namespace ui {

using text::CaseFoldSearch;

HistoryFind::Outcome HistoryFind::Start(const QString& typed)
{
    origin_ = std::min(view_.Anchor(), view_.Caret());
    current_.reset();
    return Type(typed);
}

HistoryFind::Outcome HistoryFind::Type(const QString& typed)
{
    const std::optional<std::string> cp1251 = platform::Utf8ToCp1251Exactly(typed.toStdString());
    // The needle is empty both for no text and for text that cannot be converted; this flag tells
    // them apart, so it is tested first everywhere.
    lacking_ = !cp1251;
    needle_ = cp1251.value_or(std::string());
    view_.HighlightMatches(needle_);
    // Searching from the match itself lets it grow: with "a" found at 10, typing "ab" looks at 10
    // again. After a miss the origin stays, so deleting the wrong letter finds the old match.
    if (current_) origin_ = *current_;
    current_.reset();
    if (lacking_) return Outcome::NotFound;
    if (needle_.empty()) return Outcome::Empty;
    return FindFrom(origin_);
}

HistoryFind::Outcome HistoryFind::FindFrom(std::size_t from)
{
    if (lacking_) return Outcome::NotFound;
    if (needle_.empty()) return Outcome::Empty;
    const CaseFoldSearch search(needle_);
    const std::string_view text = view_.Text();
    std::size_t found = search.FindFrom(text, std::min(from, text.size()));
    bool wrapped = false;
    if (found == CaseFoldSearch::npos) {
        // On from the start, up to the matches already looked at.
        found = search.FindFrom(text.substr(0, std::min(text.size(), from + search.Size() - 1)), 0);
        wrapped = true;
    }
    if (found == CaseFoldSearch::npos) return Outcome::NotFound;
    current_ = found;
    SelectCurrent();
    return wrapped && found < from ? Outcome::WrappedToStart : Outcome::Found;
}

HistoryFind::Outcome HistoryFind::Next()
{
    // One byte on, not a needle's length, so overlapping matches count: "aa" in "aaa" is found at
    // 0, then at 1.
    const std::size_t from = current_ ? *current_ + 1 : std::max(view_.Anchor(), view_.Caret());
    const Outcome outcome = FindFrom(from);
    if (current_) origin_ = *current_;
    return outcome;
}

HistoryFind::Outcome HistoryFind::Previous()
{
    if (lacking_) return Outcome::NotFound;
    if (needle_.empty()) return Outcome::Empty;
    const CaseFoldSearch search(needle_);
    const std::string_view text = view_.Text();
    const std::size_t before = current_ ? *current_ : std::min(view_.Anchor(), view_.Caret());
    std::size_t found = search.FindBefore(text, before);
    bool wrapped = false;
    if (found == CaseFoldSearch::npos) {
        found = search.FindBefore(text, text.size());
        wrapped = true;
    }
    if (found == CaseFoldSearch::npos) return Outcome::NotFound;
    current_ = origin_ = found;
    SelectCurrent();
    // A sole match reached again by wrapping has `found` equal to `before`, and still counts as
    // wrapped.
    return wrapped && found >= before ? Outcome::WrappedToEnd : Outcome::Found;
}

HistoryFind::Outcome HistoryFind::TextChanged()
{
    if (lacking_) return Outcome::NotFound;
    if (needle_.empty()) return Outcome::Empty;
    if (current_ && CaseFoldSearch(needle_).MatchesAt(view_.Text(), *current_)) {
        SelectCurrent();
        return Outcome::Found;
    }
    current_.reset();
    // The new text may be shorter than the old one.
    origin_ = std::min(origin_, view_.Text().size());
    return FindFrom(origin_);
}

void HistoryFind::Stop() { view_.HighlightMatches(std::string()); }

// Needs a current match. Windows-1251 has one byte per character, so the needle's size is the
// match's length.
void HistoryFind::SelectCurrent() { view_.Select(*current_, *current_ + needle_.size()); }

}  // namespace ui
