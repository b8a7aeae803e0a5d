#pragma once
// Where a line of the history may wrap, and where its words begin and end, by the Unicode rules
// Qt implements (QTextBoundaryFinder: line breaking, UAX #14; word boundaries, UAX #29). A line
// may wrap after a blank, a hyphen or a slash; a word stops at punctuation. They are looked for
// only in a short piece of the line around the place asked about, never in the whole line, so a
// line of a mebibyte costs no more than a short one.
//
// The bytes are read as the history shows them, with a control byte as its control picture
// (U+2400 and on), the symbol the view draws for it.
#include <cstddef>
#include <string_view>

namespace ui {

// The last place in (begin, at] where the line [lineStart, lineEnd) may wrap, or `begin` when
// there is none. `at` < lineEnd.
std::size_t LastLineBreak(std::string_view text, std::size_t lineStart, std::size_t lineEnd,
                          std::size_t begin, std::size_t at);

// A stretch between two word boundaries: a word, a run of blanks, or a piece of punctuation.
struct Segment {
    std::size_t begin = 0, end = 0;
};
// The stretch of the line [lineStart, lineEnd) that holds byte `at` (lineStart <= at < lineEnd).
Segment WordSegment(std::string_view text, std::size_t lineStart, std::size_t lineEnd,
                    std::size_t at);

}  // namespace ui
