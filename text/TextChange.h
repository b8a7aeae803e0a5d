#pragma once
// How the history text changed between two moments, so that whoever shows it can mirror the
// change without comparing texts: a read that found the file only grown adds just the new tail.
// The chat tells it (chat/HistoryChange.h), the history view and the terminal's printer act on it.
#include <cstddef>

namespace text {

struct TextChange {
    enum class Kind { None, Extended, Replaced };
    // Where the caret goes: a replaced or read text puts it at the start, a line this instance
    // added after itself.
    enum class Caret { Start, End };

    Kind kind = Kind::None;
    std::size_t keptBytes = 0;  // Extended: the old text's first keptBytes bytes are unchanged
    Caret caret = Caret::Start;
    bool redraw = false;  // a read opened the file: the text is drawn again once
};

}  // namespace text
