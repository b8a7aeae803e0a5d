/*
 * Prints each history line once as the text grows. `done_` is the offset up to which the text is
 * dealt with, and `openLine_` the start of a last line printed before its break arrived. Start
 * sets both and Show moves them on; each collects its output and writes it in one call.
 */
#include "cli/HistoryPrinter.h"

namespace cli {

std::size_t LastLinesStart(std::string_view text, std::size_t count)
{
    if (count == 0) return text.size();
    // A break at the very end closes the last line; every break before it starts a line.
    std::size_t end = text.ends_with("\r\n") ? text.size() - 2 : text.size();
    while (count > 0) {
        // With "a", "b" and "c" each closed by a break and a count of 2, `end` is 7; the breaks at
        // 4 and 1 are found, and the result is 3, where "b" starts.
        const std::size_t at = text.rfind("\r\n", end == 0 ? 0 : end - 1);
        if (end == 0 || at == std::string_view::npos) return 0;
        if (--count == 0) return at + 2;
        end = at;
    }
    return 0;
}

HistoryPrinter::HistoryPrinter(TerminalText terminal, bool raw, std::size_t lines,
                               std::function<void(std::string_view)> write)
    : terminal_(std::move(terminal)), raw_(raw), lines_(lines), write_(std::move(write))
{
}

void HistoryPrinter::Start(std::string_view text)
{
    std::string out;
    done_ = LastLinesStart(text, lines_);
    openLine_.reset();
    PrintUpTo(text, text.size(), out);
    if (!out.empty()) write_(out);
}

void HistoryPrinter::Show(std::string_view text, const chat::HistoryChange& change,
                          std::optional<std::size_t> ownFrom)
{
    std::string out;
    if (change.kind == chat::HistoryChange::Kind::Replaced) {
        PrintLine(kRewritten, out);
        done_ = LastLinesStart(text, lines_);
        openLine_.reset();
        // An own line before the shown tail needs no skipping.
        if (ownFrom && *ownFrom < done_) ownFrom.reset();
    } else if (change.kind == chat::HistoryChange::Kind::None) {
        return;
    } else if (openLine_) {
        // The line printed before its break: the break has come, or the line grew.
        if (text.substr(done_).starts_with("\r\n"))
            done_ += 2;
        else
            done_ = *openLine_;
        openLine_.reset();
    }
    // Stops where the own line begins, so that others' lines landed before it are still printed.
    PrintUpTo(text, ownFrom ? std::max(*ownFrom, done_) : text.size(), out);
    if (ownFrom && *ownFrom >= done_) {
        // Our own line counts as printed, ended or not.
        done_ = text.size();
        // Remembered so that a break arriving later is stepped over instead of printed as an empty
        // line.
        if (!text.ends_with("\r\n")) openLine_ = *ownFrom;
    }
    if (!out.empty()) write_(out);
}

void HistoryPrinter::PrintUpTo(std::string_view text, std::size_t end, std::string& out)
{
    while (done_ < end) {
        const std::size_t lineBreak = text.find("\r\n", done_);
        if (lineBreak == std::string_view::npos || lineBreak >= end) {
            // The last line, with no break yet.
            PrintLine(text.substr(done_, end - done_), out);
            openLine_ = done_;
            done_ = end;
            return;
        }
        PrintLine(text.substr(done_, lineBreak - done_), out);
        done_ = lineBreak + 2;
    }
}

void HistoryPrinter::PrintLine(std::string_view line, std::string& out) const
{
    // Either way a line end is added, even to a line that has no break yet.
    if (raw_) {
        out += line;
        out += "\r\n";
    } else {
        out += terminal_.Shown(line);
        out += '\n';
    }
}

}  // namespace cli
