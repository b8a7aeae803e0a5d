// The history as read from a file of any bytes, with its line-break normalisation and NUL
// handling. The input is cut into two file contents (the second often the first grown, as files
// do), the window's text before the first read, and a line to add.
//
// For each read: the history text equals a plain model of the normalisation (every byte kept, NUL
// bytes included), holds no lone CR or LF, and what the window is told about the change (nothing, a grown text, a new
// text) is true of the old and new text. For the added line: the file is its old bytes with the
// line appended by the stated rule, nothing before it touched, and the window shows what
// another window reading the file would show.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Check.h"
#include "Reference.h"
#include "ScratchFolder.h"
#include "chat/HistoryFile.h"
#include "chat/HistoryText.h"
#include "platform/Failure.h"

namespace {

using chat::HistoryChange;

// What the window would do with the change it is told about, to the text it shows.
std::string Mirror(const std::string& shown, const HistoryChange& change,
                   const std::string& text)
{
    switch (change.kind) {
    case HistoryChange::Kind::None: return shown;
    case HistoryChange::Kind::Extended:
        return shown.substr(0, change.keptBytes) + text.substr(change.keptBytes);
    case HistoryChange::Kind::Replaced: return text;
    }
    return {};
}

HistoryChange ChangeSince(const chat::HistoryFile& file, const chat::HistoryMark& before)
{
    return HistoryChange::Between(before, file.Mark(), file.Caret());
}

HistoryChange CheckRead(chat::HistoryFile& file, chat::MainFields& fields, const std::string& raw)
{
    WriteWholeFile(chat::HistoryFileName(fields), raw);
    const std::string before = file.Text();
    const chat::HistoryMark mark = file.Mark();
    try {
        file.ReadHistory(fields);
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "a read failed: %s\n", failure.what());
        std::abort();
    }
    const HistoryChange change = ChangeSince(file, mark);
    FUZZ_CHECK(file.Text() == reference::ShownText(raw));
    FUZZ_CHECK(reference::OnlyCrLfBreaks(file.Text()));
    FUZZ_CHECK(change.redraw);
    FUZZ_CHECK((change.kind == HistoryChange::Kind::None) == (before == file.Text()));
    FUZZ_CHECK(Mirror(before, change, file.Text()) == file.Text());
    return change;
}

bool IsOneLine(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto shape = input.ConsumeIntegral<std::uint8_t>();
    // Texts past a few kilobytes, where the reader tests only the bytes after the text it holds.
    const std::string base = shape & 1 ? std::string(5000, 'a') + "\r\n" : "";
    const std::string first = base + input.ConsumeRandomLengthString();
    // A file grows far more often than it changes otherwise.
    const std::string second =
        (shape & 2 ? first : base) + input.ConsumeRandomLengthString();
    const std::string windowText = input.ConsumeRandomLengthString();
    const std::string line = input.ConsumeRemainingBytesAsString();

    // The bare normalisation, into a buffer that already holds something.
    std::string out = windowText;
    chat::ShownHistoryText(first, out);
    FUZZ_CHECK(out == reference::ShownText(first));
    FUZZ_CHECK(chat::ShowsAsIs(first) == (reference::ShownText(first) == first));

    // Reads in a row through one HistoryFile, whose buffers and knowledge carry over: the first
    // content, the second, the second again unchanged, and the second after a clear-like
    // replacement of the window's text.
    chat::MainFields fields;
    fields.Path = ScratchFolder();
    chat::HistoryFile file;
    file.ReplaceHistory(reference::ShownText(windowText));
    CheckRead(file, fields, first);
    CheckRead(file, fields, second);
    CheckRead(file, fields, second);
    if (shape & 4) {
        file.ReplaceHistory(windowText.substr(0, windowText.find_first_of(std::string("\r\n\0", 3))));
        CheckRead(file, fields, second);
    }

    // A line added onto the second content.
    const std::string before = file.Text();
    const chat::HistoryMark mark = file.Mark();
    try {
        file.AppendLine(fields, line);
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "an append failed: %s\n", failure.what());
        std::abort();
    }
    const bool atLineStart = second.empty() || second.back() == '\r' || second.back() == '\n';
    const std::string expectedFile = atLineStart ? second + line + "\r\n" : second + "\r\n" + line;
    const std::string onDisk = ReadWholeFile(chat::HistoryFileName(fields));
    FUZZ_CHECK(onDisk == expectedFile);
    FUZZ_CHECK(file.Text() == reference::ShownText(onDisk));
    FUZZ_CHECK(Mirror(before, ChangeSince(file, mark), file.Text()) == file.Text());
    // A line without a break of its own looks in this window exactly as the window's own text
    // with the line added, NUL bytes in either or not.
    if (IsOneLine(line)) {
        std::string appended = before;
        chat::AppendHistoryLine(appended, line);
        FUZZ_CHECK(file.Text() == appended);
    }
    // And the next tick, with the file as this window left it, changes nothing.
    FUZZ_CHECK(CheckRead(file, fields, onDisk).kind == HistoryChange::Kind::None);
    return 0;
}
