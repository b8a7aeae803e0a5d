#pragma once
// How the history text changed between two moments (text/TextChange.h), told by marks.
//
// The history copy marks where its text stands (HistoryMark); the window takes a mark before an
// operation and asks afterwards what changed since. Nothing has to be reset, and a change made by
// an operation that failed at a later step is seen all the same.
#include <cstddef>
#include <cstdint>

#include "text/TextChange.h"

namespace chat {

struct HistoryMark {
    std::uint64_t replacements = 0;  // how often the whole text was replaced
    std::size_t size = 0;            // the text's length
    std::uint64_t reads = 0;         // how often the file was opened to be read
};

using HistoryChange = text::TextChange;

// What changed from `before` to `after`; `caret` is where the last change put the caret.
HistoryChange ChangeBetween(const HistoryMark& before, const HistoryMark& after,
                            HistoryChange::Caret caret);

}  // namespace chat
