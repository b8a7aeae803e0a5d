#pragma once
// How the history text changed between two moments, so that the window can mirror the change
// without comparing texts: a read that found the file only grown adds just the new tail.
//
// The history file marks where its text stands (HistoryMark); the window takes a mark before an
// operation and asks afterwards what changed since. Nothing has to be reset, and a change made by
// an operation that failed at a later step is seen all the same.
#include <cstddef>
#include <cstdint>

namespace chat {

struct HistoryMark {
    std::uint64_t replacements = 0;  // how often the whole text was replaced
    std::size_t size = 0;            // the text's length
    std::uint64_t reads = 0;         // how often the file was opened to be read
};

struct HistoryChange {
    enum class Kind { None, Extended, Replaced };
    // Where the caret goes: a replaced or read text puts it at the start, an added line after
    // itself.
    enum class Caret { Start, End };

    Kind kind = Kind::None;
    std::size_t keptBytes = 0;  // Extended: the old text's first keptBytes bytes are unchanged
    Caret caret = Caret::Start;
    bool redraw = false;        // a read opened the file: the field is redrawn once

    // What changed from `before` to `after`; `caret` is where the last change put the caret.
    static HistoryChange Between(const HistoryMark& before, const HistoryMark& after,
                                 Caret caret);
};

} // namespace chat
