#pragma once
// The history file: where it lies, and how the window's copy of it is read and written.
//
// A session's start reads under a shared lock, a write holds an exclusive one (see
// platform/LockedFile.h), each for that one operation; a refresh tick reads under none, so that
// no number of ticking computers keeps a sender waiting (FetchTick). Writes take the side lock
// around theirs (platform/SideLock.h), which keeps writers of every computer apart whatever the
// share's client does with byte-range locks. A write never truncates the file before the lock is
// held, and adding a line never truncates it at all: the line goes onto the file's end, in
// place, so lines written by other computers since this window last read the file stay, and a
// write that stops short (a full disk) leaves every earlier line as it was. Only a clear replaces
// the file. A write counts as done only once the file system has confirmed it (a network share
// reports a refused write late).
//
// The file keeps every byte it holds, NUL bytes included, and so does the history text.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chat/HeldSource.h"
#include "chat/HistoryChange.h"
#include "chat/MainFields.h"
#include "platform/LockedFile.h"
#include "platform/SideLock.h"

namespace chat {

// The largest history text the window takes, and the largest history file read at all: a file
// whose size anyone can set at no cost (a sparse file) must not be read into memory to learn that
// its text is too long. A longer text or file fails with "Text exceeds memo capacity".
//
// Chosen by what a whole read costs. The history view draws from this text itself and holds little
// beside it, so the window no longer bounds it; what bounds it now is the whole read that a tick
// makes after a rewrite, from the share, for every instance. The
// figures are measured by bash scripts/bench.sh and kept in the README ("Speed").
inline constexpr std::size_t kHistoryCapacity = 64u << 20;

// What a refresh tick and a send read of a file they already hold: the last bytes they knew, to
// see that they are still there, and whatever follows them. At least kTickOverlap of them, from
// the start of a kSampleBlock: a network client reads whole pages from the server (FUSE clients
// through the page cache), so a read from within a page costs the page's start as well, and
// those bytes are better compared than thrown away.
inline constexpr std::size_t kTickOverlap = 512;
// Where the read of the last bytes of a file held with `size` bytes begins.
std::size_t TickReadStart(std::size_t size);

// The safety net for a change that those last bytes do not show (an earlier line rewritten, the
// size kept or lines added after it). A rewrite in place, the size kept, is seen by the times the
// tick's open reports. Anything else by sampled checks: each tick also compares a few blocks of
// the file before its last bytes with the bytes held, going round the file, and reads the whole
// file only when they differ. Once a tick has seen the file written (its size or times at the
// open, or new bytes), the checks go one round at kSampleRate bytes a second of ticking; a file
// that nobody writes, as far as its size and times tell, is checked at kQuietSampleRate, which
// costs the network little. A tick comes at most kSampleCredit after the last one for its share
// of blocks; a longer period samples less.
inline constexpr std::size_t kSampleBlock = 4096;
inline constexpr std::size_t kSampleRate = 18 << 10;
inline constexpr std::size_t kQuietSampleRate = 8 << 10;
inline constexpr std::chrono::seconds kSampleCredit{16};
// How long the sampled checks take to go once over a file of `size` bytes, after a write was
// seen and while none was: within that time of ticking, a change anywhere in it is seen.
std::chrono::milliseconds SampleRound(std::size_t size);
std::chrono::milliseconds QuietSampleRound(std::size_t size);

// A tick that finds the file's name as the last open of it left it (its size, times and identity,
// which a network client may answer from what it cached) opens nothing, for up to this long
// after that open: on a share each open is a few round trips to the server, and an office of
// computers ticking four times a second would keep the server busy with them. A change is so
// shown within this bound and a period, at once where the look is not cached (a local disk).
inline constexpr std::chrono::seconds kQuietTicksFor{1};

// `Path` followed directly by "QLX_file.txt", as typed (Windows-1251).
std::string HistoryFileName(const MainFields& fields);

class HistoryFile {
public:
    // The history text that the file's bytes in raw_ show, told by how it differs from the
    // current one; `added` lies in raw_ or shown_.
    struct Reading {
        enum class Kind { Same, Tail, Whole } kind;
        std::string_view added;  // Tail: the bytes after the current text; Whole: the whole text
        std::size_t size;        // the length of the text shown
        bool asIs;               // the bytes read show as they stand
        bool rawIsText = false;  // raw_ holds the whole text shown, to be taken as it is
        // A read of the file's last bytes only: the bytes it found after those held.
        bool fromTail = false;
        std::string_view rawAdded = {};
    };
    // Where the sampled checks go on from, the time up to which ticking has had its share, and
    // how many bytes they still owe at the faster rate since a write was seen.
    struct Sampling {
        std::uint64_t at = 0;
        std::chrono::steady_clock::time_point clock;
        std::uint64_t owed = 0;
    };
    // What a first half found: the value its work hands to the thread that owns the history text,
    // which takes it in with Take. Nothing else of the work's reaches that thread; the views in
    // `reading` lie in this object's read buffers, which no work touches until it is taken.
    struct StepResult {
        bool opened = false;             // a read opened the file: the field is redrawn
        std::optional<Reading> reading;  // the text to take in, when the work succeeded
        HistoryChange::Caret caret = HistoryChange::Caret::Start;
        std::optional<platform::FileIdentity> identity;  // the file the bytes came from
        std::uint64_t sizeAtOpen = 0;                    // and what its open saw of it
        platform::FileTimes times;
        bool whole = false;                              // all of the file was read
        std::chrono::steady_clock::time_point at;        // when the whole read began
        std::optional<Sampling> sampling;                // the sampled checks went on
        std::optional<std::chrono::steady_clock::time_point> openedAt;  // when the file was opened
        std::string unlockedFile;  // the file was opened without a lock (UnlockedFile)
    };

    // The history text: the window's copy of the file, lines separated by CR LF. It only ever
    // holds what a read or a write of this object left, so it is always the text as shown: every
    // line break CR LF, every other byte as the file has it.
    const std::string& Text() const { return text_; }
    // Where the text stands now; HistoryChange::Between tells what changed since an earlier mark.
    HistoryMark Mark() const { return {replacements_, text_.size(), reads_}; }
    // Where the last change put the caret.
    HistoryChange::Caret Caret() const { return caret_; }

    // Reads the whole file and makes its text the history text, unless it already is.
    // Fails with "Cannot open file ..." (also when the file does not exist) or
    // "Text exceeds memo capacity"; the history text is then unchanged.
    void ReadHistory(const MainFields& fields)
    {
        StepResult result;
        FetchHistory(fields, result);
        Take(result);
    }

    // Replaces the whole file of the fields' Path with `text`. Fails with "Cannot create
    // file ..." or "Stream write error"; after a failed write the file's old content is put back
    // when it could be kept (one no longer than kHistoryCapacity).
    // Notes in `result`, when given, an open without a lock (Take).
    void WriteHistory(const MainFields& fields, std::string_view text,
                      StepResult* result = nullptr);

    // Adds `line` onto the file's current content (a missing file counts as empty) by the rule of
    // AppendHistoryLine, and makes the result the history text. On any failure the file (as far
    // as this window wrote it) and the history text are as they were.
    void AppendLine(const MainFields& fields, std::string_view line)
    {
        StepResult result;
        AppendToFile(fields, line, result);
        Take(result);
    }

    // ReadHistory and AppendLine in two halves, for a window that does the file work on a thread
    // of its own. The first half does all the file work and compares the file with the history
    // text, which it only reads: the text may be read meanwhile on the thread that owns it, but
    // not changed. It leaves what it found in `result`, a value of the caller's; Take, on that
    // thread, then makes it the history text. Nothing else may run on this object between the
    // two halves. A half that fails raises its failure and leaves only what it had found so far
    // (a read which opened the file still has the field redrawn; an open without a lock is noted).
    void FetchHistory(const MainFields& fields, StepResult& result);
    // The first half of a refresh tick: as FetchHistory, but reading only the file's last bytes
    // and what follows them when that shows the file as it is, and a few sampled blocks (see
    // kSampleRate). Falls back to the whole file when the file is another one, shorter, has other
    // last bytes or sampled blocks, or has other times at the same size. Opens nothing while the
    // file's name shows it unchanged, up to kQuietTicksFor after the last open. Takes no lock and
    // waits for nothing: a file found busy (a writer's lock that the client enforces) is a turn
    // skipped, changing nothing and failing nothing. Where locks only advise, a tick may show a
    // write half done (a line's start, a clear's emptied file) until the next tick.
    void FetchTick(const MainFields& fields, StepResult& result);
    // Reads the file as the tick does, without the samples, under the exclusive lock, and adds
    // the line after its real end.
    void AppendToFile(const MainFields& fields, std::string_view line, StepResult& result);
    void Take(const StepResult& result);

    // From any thread: no write to the file begins from now on; a write asked for fails instead.
    // The program is ending and has told the user that its last write did not happen, so a share
    // that answers late must not make it happen after all.
    void StopWriting() { writingStopped_.set = true; }

    // For a participant that only sends and shows nothing (korvel-cli send): the history text is
    // not kept, and each append reads just the file's last block, whatever the file's size, for
    // the rule of AppendHistoryLine. Set before the first append; Text() then stays empty.
    void KeepNoText() { keepsNoText_ = true; }

    // The clock that times the sampled checks of FetchTick; a test sets its own.
    using TickClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetTickClock(TickClock clock) { clock_ = std::move(clock); }

    // Makes the history text exactly `line` (as it shows: a lone line break in it becomes CR LF).
    void ReplaceHistory(std::string_view line);

    // The file last read or written without a lock, because its file system keeps none; empty
    // while every open got its lock. Writers are still kept apart by the side lock, but a read
    // may then meet a line half written (the next read shows it whole).
    // Set by Take, on the thread that owns the history text.
    const std::string& UnlockedFile() const { return unlockedFile_; }

private:
    void CheckWritingAllowed(const std::string& local) const;
    // The append of a participant that keeps no text, on the file its caller opened and locked.
    void AppendAfterLastBytes(const platform::LockedFile& file, const platform::SideLock& side,
                              const std::string& local, std::string_view line);

    Reading Compare();
    // What the text followed by what `tail` shows is: `tail` the end of the whole file read into
    // raw_ (`inRaw`: shown there in place), or of the file's last bytes.
    Reading Grown(std::string_view tail, bool inRaw);
    // The file's bytes that the text shows: how many, and those from TickReadStart on.
    std::size_t HeldSize() const;
    std::string_view HeldLast() const;
    // Whether `bytes`, read from `at`, are the held bytes there.
    bool HeldAre(std::size_t at, std::string_view bytes) const;
    // Reads from TickReadStart of the held bytes on into raw_, when the open tells nothing
    // against it, and returns how many of them the read begins with when it finds them unchanged.
    std::optional<std::size_t> ReadTail(const platform::LockedFile& file);
    // FetchTick's file work; false when it read the whole file, for TakeWholeRead.
    bool ReadForTick(const std::string& local, std::chrono::steady_clock::time_point now,
                     StepResult& result);
    // Compares the blocks of the file due at `now` with the held bytes; notes how far it got.
    // `written`: the file was written since it was last read.
    bool SamplesAgree(const platform::LockedFile& file, std::chrono::steady_clock::time_point now,
                      bool written, StepResult& result);
    // What the held bytes followed by `tail` show.
    Reading GrownBy(std::string_view tail);
    void NoteFile(StepResult& result, const platform::LockedFile& file) const;
    // The file's name shows it as the last open left it, and that open was a moment ago.
    bool Unchanged(const std::string& local, std::chrono::steady_clock::time_point now) const;
    // Makes the reading the history text.
    void Adopt(const Reading& reading, HistoryChange::Caret caret);
    void AdoptTail(const Reading& reading, HistoryChange::Caret caret);
    // Adds a tail reading to the text.
    void GrowText(const Reading& reading, bool asIs);
    void TakeWhole(const Reading& reading);
    // Compares the whole file read into raw_ with the text and leaves the result to take.
    void TakeWholeRead(StepResult& result);
    static void NoteLock(StepResult& result, const platform::LockedFile& file,
                         const std::string& local);

    std::string text_;   // the history text
    std::string raw_;    // the file's bytes, reused from read to read
    std::string shown_;  // what they show when that is not the bytes themselves, reused likewise
    std::string sample_; // the sampled blocks, reused likewise

    // What is kept of the file's bytes that text_ was last taken from, when they differ from it
    // (lone line breaks), so that the tick can compare the file's bytes with them; and the same of
    // the bytes a read found, made before it shows them in place, for Take.
    std::optional<HeldSource> source_;
    HeldSource readSource_;

    // Set from any thread; a copy of the object takes its value.
    struct Flag {
        std::atomic<bool> set = false;
        Flag() = default;
        Flag(const Flag& other) : set(other.set.load()) {}
        Flag& operator=(const Flag& other)
        {
            set = other.set.load();
            return *this;
        }
    };

    Flag writingStopped_;
    bool keepsNoText_ = false;

    std::uint64_t replacements_ = 0;
    std::uint64_t reads_ = 0;
    HistoryChange::Caret caret_ = HistoryChange::Caret::Start;
    std::string unlockedFile_;

    // The file text_ was last taken from, and what the open of that read saw of it; none after
    // the text was put in place without a read.
    struct Known {
        platform::FileIdentity identity;
        std::uint64_t size = 0;
        platform::FileTimes times;
    };
    std::optional<Known> known_;
    std::optional<std::chrono::steady_clock::time_point> lastOpened_;
    Sampling sampling_;
    TickClock clock_ = [] { return std::chrono::steady_clock::now(); };
};

} // namespace chat
