// The history as read from a file of any bytes, with its line-break normalisation and NUL
// handling. The input is cut into two file contents (the second often the first grown, as files
// do), the window's text before the first read, and a line to add.
//
// For each read: the history text equals a plain model of the normalisation (every byte kept, NUL
// bytes included), holds no lone CR or LF, and what the window is told about the change (nothing, a
// grown text, a new text) is true of the old and new text. For the added line: the file is its old
// bytes with the line appended by the stated rule, nothing before it touched, and the window shows
// what another window reading the file would show.
//
// A second pass over the same input drives refresh ticks through a sequence of appends (lone
// breaks, a CR LF split across two ticks), rewrites, rewrites that keep the file's last bytes and
// size (with a new modification time or not), sends of this window's own, renames over it and
// passing time. After every tick the text is the normalised file, unless the file was rewritten
// since in a way that kept the bytes a tick reads again and its times; and that lag ends within
// the round of the sampled checks. A send's line lands after the file's real end.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Check.h"
#include "support/Reference.h"
#include "ScratchFolder.h"
#include "chat/HistoryFile.h"
#include "chat/HistoryText.h"
#include "chat/TypedFolder.h"
#include "platform/Failure.h"

namespace {

using chat::HistoryChange;

// What the window would do with the change it is told about, to the text it shows.
std::string Mirror(const std::string& shown, const HistoryChange& change, const std::string& text)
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
    return chat::ChangeBetween(before, file.Mark(), file.Caret());
}

HistoryChange CheckRead(chat::HistoryFile& file, chat::MainFields& fields, const std::string& raw)
{
    WriteWholeFile(chat::LocalHistoryFileName(fields), raw);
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

bool IsOneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// Whether `now` keeps, at the same place, the last bytes a tick would read again of `old`, and
// at least its length: a tick cannot tell such a change from lines appended.
bool KeepsLastBytes(const std::string& old, const std::string& now)
{
    const std::size_t start = chat::TickReadStart(old.size());
    return now.size() >= old.size() && now.compare(start, old.size() - start, old, start) == 0;
}

// Gives the file a modification time that no read has seen: far from the clock's, never the same
// twice.
void SetNewModificationTime(const std::string& name)
{
    static std::int64_t next = 2'000'000'000;
    const struct timespec time = {static_cast<time_t>(next++), 0};
    const struct timespec times[2] = {time, time};
    ::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

std::string WithoutBreaks(std::string line)
{
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

void CheckTicks(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    chat::MainFields fields;
    fields.Path = ScratchFolder();
    const std::string name = chat::LocalHistoryFileName(fields);
    chat::HistoryFile file;
    constexpr auto kPeriod = std::chrono::milliseconds(250);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    file.SetTickClock([&now] { return now; });

    std::string content = input.ConsumeBool() ? std::string(5000, 'a') + "\r\n" : "";
    WriteWholeFile(name, content);
    // Rewritten since the text last showed it, keeping what a tick rereads or the size, and
    // perhaps the times: the text may lag for a round of the sampled checks after the last such
    // rewrite.
    bool mayLag = false;
    bool mustShow = false;  // rewritten with new times at the same size
    unsigned ticksSinceLag = 0;
    auto lagSince = now;
    std::size_t largest = 0;

    const auto tick = [&] {
        now += kPeriod;
        const std::string before = file.Text();
        const chat::HistoryMark mark = file.Mark();
        try {
            chat::HistoryReading result;
            file.FetchTick(fields, result);
            file.TakeIn(result);
        } catch (const platform::Failure& failure) {
            std::fprintf(stderr, "a tick failed: %s\n", failure.what());
            std::abort();
        }
        const bool shows = file.Text() == reference::ShownText(content);
        ++ticksSinceLag;
        largest = std::max(largest, content.size());
        // A write that neither the size nor the times tell (the same jiffy) owes only the quiet
        // round.
        const bool roundDone =
            ticksSinceLag >= 3 &&
            now - lagSince >= chat::QuietSampleRound(largest) + chat::kQuietTicksFor + 2 * kPeriod;
        FUZZ_CHECK(shows || (mayLag && !mustShow && !roundDone));
        FUZZ_CHECK(Mirror(before, ChangeSince(file, mark), file.Text()) == file.Text());
        if (shows) mayLag = false;
        mustShow = false;
    };
    // A rewrite that keeps the size may keep the times too (the same jiffy): ticks that only
    // look at the name then find nothing new until they open the file again.
    const auto rewrittenTo = [&](std::string next) {
        if (KeepsLastBytes(content, next) || next.size() == content.size()) {
            mayLag = true;
            ticksSinceLag = 0;
            lagSince = now;
            largest = next.size();
        }
        content = std::move(next);
        WriteWholeFile(name, content);
    };
    const auto appended = [&](const std::string& added) {
        content += added;
        WriteWholeFile(name, content);
    };

    tick();
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 8)) {
        case 0:  // lines appended by another window
            appended(input.ConsumeRandomLengthString(64));
            break;
        case 1:  // rewritten in place
            rewrittenTo(input.ConsumeRandomLengthString(6000));
            break;
        case 2: {  // an early byte rewritten, the last bytes kept, lines added after them or not
            if (content.empty()) break;
            std::string next = content;
            next[input.ConsumeIntegralInRange<std::size_t>(0, next.size() - 1)] =
                static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
            if (input.ConsumeBool()) next += input.ConsumeRandomLengthString(64);
            rewrittenTo(std::move(next));
            break;
        }
        case 3: {  // an early byte rewritten, the size kept, with a modification time no read saw
            if (content.empty()) break;
            std::string next = content;
            next[input.ConsumeIntegralInRange<std::size_t>(0, next.size() - 1)] =
                static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
            const bool wasShown = !mayLag;
            rewrittenTo(std::move(next));
            SetNewModificationTime(name);
            mustShow = wasShown;
            break;
        }
        case 4: {  // another file renamed over it: never taken for the old one
            content = input.ConsumeRandomLengthString(6000);
            WriteWholeFile(name + ".new", content);
            std::rename((name + ".new").c_str(), name.c_str());
            break;
        }
        case 5: now += std::chrono::seconds(10); break;
        case 6:
            for (int i = 0; i < 40; ++i) tick();
            break;
        case 7:  // a CR LF split across two ticks, and what follows it
            appended(input.ConsumeRandomLengthString(16) + "\r");
            tick();
            appended("\n" + input.ConsumeRandomLengthString(16));
            break;
        case 8: {  // a line of this window's: after the file's real end, by the stated rule
            const std::string line = WithoutBreaks(input.ConsumeRandomLengthString(32));
            try {
                file.AppendLine(fields, line);
            } catch (const platform::Failure& failure) {
                std::fprintf(stderr, "an append failed: %s\n", failure.what());
                std::abort();
            }
            const bool atLineStart =
                content.empty() || content.back() == '\r' || content.back() == '\n';
            content = atLineStart ? content + line + "\r\n" : content + "\r\n" + line;
            FUZZ_CHECK(ReadWholeFile(name) == content);
            FUZZ_CHECK(mayLag || file.Text() == reference::ShownText(content));
            break;
        }
        }
        tick();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    CheckTicks(data, size);
    const auto shape = input.ConsumeIntegral<std::uint8_t>();
    // Texts past a few kilobytes, where the reader tests only the bytes after the text it holds.
    const std::string base = shape & 1 ? std::string(5000, 'a') + "\r\n" : "";
    const std::string first = base + input.ConsumeRandomLengthString();
    // A file grows far more often than it changes otherwise.
    const std::string second = (shape & 2 ? first : base) + input.ConsumeRandomLengthString();
    const std::string windowText = input.ConsumeRandomLengthString();
    const std::string line = input.ConsumeRemainingBytesAsString();

    // The bare normalisation, into a buffer that already holds something.
    std::string out = windowText;
    chat::ShownHistoryText(first, out);
    FUZZ_CHECK(out == reference::ShownText(first));
    FUZZ_CHECK(chat::ShowsAsIs(first) == (reference::ShownText(first) == first));
    // The same in place, after bytes that stay as they are, and the size it comes to.
    std::string inPlace = windowText + first;
    chat::ShowInPlace(inPlace, windowText.size());
    FUZZ_CHECK(inPlace == windowText + reference::ShownText(first));
    FUZZ_CHECK(chat::ShownSize(first) == reference::ShownText(first).size());
    // Where a text ends in the bytes that show it: what comes after shows the rest on its own.
    const std::string shownFirst = reference::ShownText(first);
    const std::string prefix =
        reference::ShownText(first.substr(0, line.size() % (first.size() + 1)));
    for (const std::string& text : {reference::ShownText(windowText), prefix}) {
        const std::optional<std::size_t> end = chat::EndOfShown(first, text);
        if (end) {
            FUZZ_CHECK(reference::ShownText(first.substr(0, *end)) == text);
            FUZZ_CHECK(text + reference::ShownText(first.substr(*end)) == shownFirst);
        } else {
            FUZZ_CHECK(!shownFirst.starts_with(text));
        }
    }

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
        file.ReplaceHistory(
            windowText.substr(0, windowText.find_first_of(std::string("\r\n\0", 3))));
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
    const std::string onDisk = ReadWholeFile(chat::LocalHistoryFileName(fields));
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
