#pragma once
// The history file for a participant that does its file work on the thread that shows the text
// (korvel-cli, the tests and the benchmarks): the copy (chat/HistoryCopy.h) and the read
// (chat/HistoryRead.h) in one, each read taken in at once. The window, which reads on a worker
// thread, uses the two apart (chat/Chat.h).
#include <string>
#include <string_view>

#include "chat/HistoryCopy.h"
#include "chat/HistoryRead.h"
#include "chat/HistoryReading.h"
#include "chat/MainFields.h"

namespace chat {

class HistoryFile {
public:
    const std::string& Text() const { return copy_.Text(); }
    HistoryMark Mark() const { return copy_.Mark(); }
    HistoryChange::Caret Caret() const { return copy_.Caret(); }
    const std::string& UnlockedFile() const { return copy_.UnlockedFile(); }

    // Reads the whole file and makes its text the history text, unless it already is.
    void ReadHistory(const MainFields& fields)
    {
        TakenIn([&](HistoryReading& found) { read_.ReadWhole(fields, copy_, found); });
    }
    // Adds `line` onto the file's current content and makes the result the history text.
    void AppendLine(const MainFields& fields, std::string_view line)
    {
        TakenIn([&](HistoryReading& found) { read_.AppendLine(fields, line, copy_, found); });
    }
    void WriteHistory(const MainFields& fields, std::string_view text,
                      HistoryReading* found = nullptr)
    {
        read_.ReplaceFile(fields, text, found);
    }
    void ReplaceHistory(std::string_view line) { copy_.ReplaceHistory(line); }

    // The same in two halves, as the window runs them: what a read found, then taken in.
    void FetchHistory(const MainFields& fields, HistoryReading& found)
    {
        read_.ReadWhole(fields, copy_, found);
    }
    void FetchTick(const MainFields& fields, HistoryReading& found)
    {
        read_.ReadForTick(fields, copy_, found);
    }
    void AppendToFile(const MainFields& fields, std::string_view line, HistoryReading& found)
    {
        read_.AppendLine(fields, line, copy_, found);
    }
    void TakeIn(HistoryReading& found) { read_.Reuse(copy_.TakeIn(found)); }

    void StopWriting() { read_.StopWriting(); }
    void KeepNoText() { read_.KeepNoText(); }
    void SetTickClock(HistoryRead::TickClock clock) { read_.SetTickClock(std::move(clock)); }

private:
    // A read that fails still has what it found so far taken in (the field redrawn).
    template <class Work>
    void TakenIn(const Work& work)
    {
        HistoryReading found;
        try {
            work(found);
        } catch (...) {
            TakeIn(found);
            throw;
        }
        TakeIn(found);
    }

    HistoryCopy copy_;
    HistoryRead read_;
};

}  // namespace chat
