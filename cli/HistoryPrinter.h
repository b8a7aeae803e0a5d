#pragma once
// Prints the history as it grows, a line at a time, the way `tail -f` prints a file: the last
// lines first, then each line that lands. A clear or a rewrite prints a line that says so, then
// the last lines of what the history now is.
//
// The history's last line often has no line break after it (a clear leaves one such line, and a
// line added after it gets its break in front). It is printed at once all the same, ended as the
// others, so that a reader of the output (a pipe, a bot) gets it now; when the break arrives
// after it nothing is printed twice, and should the line itself grow instead, it is printed again
// whole.
//
// What it does not do: read the file. It is given the history text (Windows-1251, lines ended by
// CR LF) and what changed in it (chat/HistoryChange.h).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chat/HistoryChange.h"
#include "cli/TerminalText.h"

namespace cli {

// The line that comes before the history's new last lines after a clear or a rewrite.
inline constexpr std::string_view kRewritten =
    "--- the history was cleared or rewritten; it now ends:";

class HistoryPrinter {
public:
    // `write` takes each batch of output; `raw`: the lines' own bytes, each ended by CR LF,
    // instead of the terminal's text.
    HistoryPrinter(TerminalText terminal, bool raw, std::size_t lines,
                   std::function<void(std::string_view)> write);

    // The last lines of `text`.
    void Start(std::string_view text);
    // What `change` brought to `text`. `ownFrom`: where a line of this participant's own begins,
    // which is not printed (the terminal shows it already).
    void Show(std::string_view text, const chat::HistoryChange& change,
              std::optional<std::size_t> ownFrom = std::nullopt);

private:
    // Prints the lines of text from done_ up to `end`, a line's start or the text's end.
    void PrintUpTo(std::string_view text, std::size_t end, std::string& out);
    void PrintLine(std::string_view line, std::string& out) const;

    TerminalText terminal_;
    bool raw_;
    std::size_t lines_;
    std::function<void(std::string_view)> write_;
    std::size_t done_ = 0;                 // the text up to here is printed (or is our own)
    std::optional<std::size_t> openLine_;  // the last line, printed before its break came
};

// Where the last `count` lines of `text` begin (its start when it has no more).
std::size_t LastLinesStart(std::string_view text, std::size_t count);

}  // namespace cli
