#pragma once
// This instance's copy of the history file: the history text, lines separated by CR LF, and what
// it knows of the file it was taken from. It belongs to one thread (the window's), which alone
// changes it, by taking in what a read found (TakeIn) or by a clear (ReplaceHistory). The worker's
// read (chat/HistoryRead.h) is given it only as a const reference, for as long as a read runs;
// the text may be read meanwhile on the owning thread, but not changed.
//
// The text only ever holds what a read or a write left, so it is always the text as shown: every
// line break CR LF, every other byte (NUL included) as the file has it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat/HeldSource.h"
#include "chat/HistoryChange.h"
#include "chat/HistoryReading.h"

namespace chat {

class HistoryCopy {
public:
    const std::string& Text() const { return text_; }
    // Where the text stands now; ChangeBetween tells what changed since an earlier mark.
    HistoryMark Mark() const { return {replacements_, text_.size(), reads_}; }
    // Where the last change put the caret.
    HistoryChange::Caret Caret() const { return caret_; }
    // The file last read or written without a lock, because its file system keeps none; empty
    // while every open got its lock. Writers are still kept apart by the side lock, but a read
    // may then meet a line half written (the next read shows it whole).
    const std::string& UnlockedFile() const { return unlockedFile_; }

    // Makes what `found` found the history text, and hands back its buffers for the next read.
    std::unique_ptr<ReadBuffers> TakeIn(HistoryReading& found);
    // Makes the history text exactly `line` (as it shows: a lone line break in it becomes CR LF).
    void ReplaceHistory(std::string_view line);

    // What a read compares the file with. The file's bytes that the text shows: how many, those
    // from TickReadStart on, and whether `bytes`, read from `at`, are those there (`before`: the
    // file's byte before them, any when `at` is 0).
    std::size_t HeldSize() const;
    std::string_view HeldLast() const;
    bool HeldAre(std::size_t at, std::string_view bytes, char before) const;
    // The file the text was taken from; none after the text was put in place without a read.
    const std::optional<KnownFile>& Known() const { return known_; }
    const std::optional<std::chrono::steady_clock::time_point>& LastOpened() const
    {
        return lastOpened_;
    }
    const Sampling& Sampled() const { return sampling_; }

private:
    void TakeReading(const Reading& reading, HistoryChange::Caret caret, ReadBuffers& buffers);
    void TakeTailReading(const Reading& reading, HistoryChange::Caret caret, ReadBuffers& buffers);
    // Adds a tail reading to the text; `asIs`: the bytes held show as they stand.
    void ExtendText(const Reading& reading, bool asIs, ReadBuffers& buffers);
    void ReplaceText(const Reading& reading, ReadBuffers& buffers);

    std::string text_;
    // What is kept of the file's bytes that text_ was last taken from, when they differ from it
    // (lone line breaks), so that a read can compare the file's bytes with them.
    std::optional<HeldSource> source_;
    std::uint64_t replacements_ = 0;
    std::uint64_t reads_ = 0;
    HistoryChange::Caret caret_ = HistoryChange::Caret::Start;
    std::string unlockedFile_;
    std::optional<KnownFile> known_;
    std::optional<std::chrono::steady_clock::time_point> lastOpened_;
    Sampling sampling_;
};

}  // namespace chat
