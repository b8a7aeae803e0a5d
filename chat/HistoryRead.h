#pragma once
// The worker's half of the history file: every read and write of the file, which may wait on a
// share for as long as the share takes. A session's start reads under a shared lock, a write
// holds an exclusive one (see platform/LockedFile.h), each for that one operation; a refresh tick
// reads under none, so that no number of ticking computers keeps a sender waiting (ReadForTick).
// Writes take the side lock around theirs (platform/SideLock.h), which keeps writers of every
// computer apart whatever the share's client does with byte-range locks. A write never truncates
// the file before the lock is held, and adding a line never truncates it at all: the line goes
// onto the file's end, in place, so lines written by other computers since the copy last read the
// file stay, and a write that stops short (a full disk) leaves every earlier line as it was. Only
// a clear replaces the file. A write counts as done only once the file system has confirmed it (a
// network share reports a refused write late).
//
// Each read compares the file with the history copy (chat/HistoryCopy.h), which it is given as a
// const reference and only reads, and leaves what it found in a HistoryReading of the caller's,
// the read's buffers with it; the copy takes that in on its own thread (HistoryCopy::TakeIn), and
// the buffers it hands back are given to Reuse for the next read. Nothing else passes between the
// two. A read that fails raises its failure and leaves only what it had found so far (a read which
// opened the file still has the field redrawn; an open without a lock is noted).
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat/HistoryCopy.h"
#include "chat/HistoryReading.h"
#include "chat/MainFields.h"
#include "platform/LockedFile.h"
#include "platform/SideLock.h"

namespace chat {

class HistoryRead {
public:
    // Reads the whole file of the fields' Path. Fails with "Cannot open file ..." (also when the
    // file does not exist) or "Text exceeds memo capacity".
    void ReadWhole(const MainFields& fields, const HistoryCopy& copy, HistoryReading& found);
    // A refresh tick: as ReadWhole, but reading only the file's last bytes and what follows them
    // when that shows the file as the copy holds it, and a few sampled blocks (see kSampleRate).
    // Falls back to the whole file when the file is another one, shorter, has other last bytes or
    // sampled blocks, or has other times at the same size. Opens nothing while the file's name
    // shows it unchanged, up to kQuietTicksFor after the last open. Takes no lock and waits for
    // nothing: a file found busy (a writer's lock that the client enforces) is a turn skipped,
    // changing nothing and failing nothing. Where locks only advise, a tick may show a write half
    // done (a line's start, a clear's emptied file) until the next tick.
    void ReadForTick(const MainFields& fields, const HistoryCopy& copy, HistoryReading& found);
    // Adds `line` onto the file's current content (a missing file counts as empty) by the rule of
    // AppendHistoryLine, reading the file as the tick does, without the samples, under the
    // exclusive lock. On any failure the file is as it was, as far as this write went.
    void AppendLine(const MainFields& fields, std::string_view line, const HistoryCopy& copy,
                    HistoryReading& found);
    // Replaces the whole file with `text`. Fails with "Cannot create file ..." or "Stream write
    // error"; after a failed write the file's old content is put back when it could be kept (one
    // no longer than kHistoryCapacity). Notes in `found`, when given, an open without a lock.
    void ReplaceFile(const MainFields& fields, std::string_view text,
                     HistoryReading* found = nullptr);

    // The buffers a reading held, once its copy took it in: the next read fills them again.
    void Reuse(std::unique_ptr<ReadBuffers> buffers)
    {
        if (buffers) buffers_ = std::move(buffers);
    }

    // From any thread: no write to the file begins from now on; a write asked for fails instead.
    // The program is ending and has told the user that its last write did not happen, so a share
    // that answers late must not make it happen after all.
    void StopWriting() { writingStopped_ = true; }

    // For a participant that only sends and shows nothing (korvel-cli send): each append reads
    // just the file's last block, whatever the file's size, for the rule of AppendHistoryLine, and
    // finds no text. Set before the first append.
    void KeepNoText() { keepsNoText_ = true; }

    // The clock that times the sampled checks of ReadForTick; a test sets its own.
    using TickClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetTickClock(TickClock clock) { clock_ = std::move(clock); }

private:
    // A reading begun afresh in `found`, with the buffers it had or this read's own.
    ReadBuffers& Begin(HistoryReading& found);
    void CheckWritingAllowed(const std::string& local) const;
    // The append of a participant that keeps no text, on the file its caller opened and locked.
    void AppendAfterLastBytes(const platform::LockedFile& file, const platform::SideLock& side,
                              const std::string& local, std::string_view line, std::string& raw);
    // Compares the whole file read into the raw buffer with the copy, for the copy to take in.
    void CompareWholeFile(const HistoryCopy& copy, HistoryReading& found);
    Reading Compare(const HistoryCopy& copy, ReadBuffers& buffers);
    // What the copy's text followed by what `tail` shows is: `tail` the end of the whole file read
    // into the raw buffer (`inRaw`: shown there in place), or of the file's last bytes.
    Reading ShownAfterText(const HistoryCopy& copy, std::string_view tail, bool inRaw,
                           ReadBuffers& buffers);
    // What the held bytes followed by `tail` show.
    Reading ShownAfterHeld(const HistoryCopy& copy, std::string_view tail, ReadBuffers& buffers);
    // Reads from TickReadStart of the held bytes on into the raw buffer, when the open tells
    // nothing against it, and returns how many of them the read begins with when it finds them
    // unchanged.
    std::optional<std::size_t> ReadTail(const HistoryCopy& copy, const platform::LockedFile& file,
                                        std::string& raw);
    // ReadForTick's file work; false when it read the whole file, for CompareWholeFile.
    bool TickFileWork(const std::string& local, std::chrono::steady_clock::time_point now,
                      const HistoryCopy& copy, HistoryReading& found);
    // Compares the blocks of the file due at `now` with the held bytes; notes how far it got.
    // `written`: the file was written since it was last read.
    bool SamplesAgree(const HistoryCopy& copy, const platform::LockedFile& file,
                      std::chrono::steady_clock::time_point now, bool written,
                      HistoryReading& found);
    void NoteFile(HistoryReading& found, const platform::LockedFile& file) const;
    // The file's name shows it as the last open left it, and that open was a moment ago.
    bool Unchanged(const HistoryCopy& copy, const std::string& local,
                   std::chrono::steady_clock::time_point now) const;
    static void NoteLock(HistoryReading& found, const platform::LockedFile& file,
                         const std::string& local);

    std::unique_ptr<ReadBuffers> buffers_;
    std::atomic<bool> writingStopped_ = false;
    bool keepsNoText_ = false;
    TickClock clock_ = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace chat
