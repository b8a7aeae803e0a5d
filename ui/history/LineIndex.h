#pragma once
// Where the lines of the history text begin, for the history view: it turns a character position
// (each CR LF one character, as the screen and the accessibility interface count) into a byte of
// the text and back, and counts the lines.
//
// Only every kStride-th line start is kept, and a lookup scans the few lines after the nearest one
// kept. A million empty lines then cost some 60 KiB here, not 4 MiB, and the whole index stays
// a small fraction of the text whatever the text holds. Text that arrives at the end extends the
// index by a pass over the new bytes only; a replaced text is indexed again in one pass.
//
// What it does not do: keep the text. Each call is given the text the index was built for.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ui {

class LineIndex {
public:
    static constexpr std::size_t kStride = 64;

    // Indexes `text` from scratch.
    void Rebuild(std::string_view text);
    // `text` is the indexed text with its first `keptBytes` bytes unchanged and anything after
    // them new; only those bytes (and the line they start in) are looked at.
    void Extend(std::string_view text, std::size_t keptBytes);

    // Lines: one more than the line breaks, so an empty text has one line.
    std::size_t LineCount() const { return lineCount_; }
    // The characters of the text: every CR LF counts one.
    std::size_t CharacterCount() const { return indexedSize_ - (lineCount_ - 1); }

    // The character position of byte `byte` (which is not the LF of a CR LF).
    std::size_t CharacterAt(std::string_view text, std::size_t byte) const;
    // The byte of character position `character`, at most the text's end.
    std::size_t ByteAt(std::string_view text, std::size_t character) const;

private:
    // Counts the line breaks whose LF lies at or after `from`, keeping every kStride-th start.
    void Scan(std::string_view text, std::size_t from);
    void AddLineStart(std::size_t start);

    std::vector<std::uint32_t> starts_{0};  // the start of lines 0, kStride, 2 kStride, ...
    std::size_t lineCount_ = 1;
    std::size_t indexedSize_ = 0;
};

// Where the line holding `byte` begins and ends (its CR LF excluded), found in the text itself.
std::size_t LineStartBefore(std::string_view text, std::size_t byte);
std::size_t LineEndAfter(std::string_view text, std::size_t byte);

}  // namespace ui
