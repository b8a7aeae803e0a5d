#pragma once
// The wrapping of the history's lines at the present font and width: for each line wrapped so far,
// where its visual lines begin. A line is wrapped only as far as something asked for (a line of a
// mebibyte shown at the top has only its first screen wrapped), and the work done is kept, so a
// long line is wrapped once however it is scrolled through.
//
// The cache is bounded: past kMaxLines lines or kMaxStarts visual lines it starts afresh, keeping
// only the line being worked on. It is cleared when the font or the width changes, and loses the
// lines a change of the text touched.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ui {

struct WrappedLine {
    // Where each visual line begins, counted from the line's start; the first is 0.
    std::vector<std::uint32_t> starts{0};
    bool complete = false;  // every visual line is known
    // Where the line ends, its CR LF excluded; kUnknown until it is first wrapped.
    static constexpr std::size_t kUnknown = SIZE_MAX;
    std::size_t end = kUnknown;
};

class WrapCache {
public:
    static constexpr std::size_t kMaxLines = 4096;
    static constexpr std::size_t kMaxStarts = std::size_t{1} << 21;

    // The line beginning at byte `lineStart`, as far as it has been wrapped (a new one: its first
    // visual line begun, nothing more). The reference stays good until the next call.
    WrappedLine& Line(std::size_t lineStart);
    // Called after starts were added to a line, to keep the count the bound is tested on.
    void Grew(std::size_t added) { starts_ += added; }

    // Forgets the lines beginning at or after `lineStart`.
    void ForgetFrom(std::size_t lineStart);
    void Clear();

private:
    std::unordered_map<std::size_t, WrappedLine> lines_;
    std::size_t starts_ = 0;
};

}  // namespace ui
