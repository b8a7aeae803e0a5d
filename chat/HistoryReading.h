#pragma once
// What a read of the history file is bound by, and what it hands over: the worker's read
// (chat/HistoryRead.h) finds it, the history copy (chat/HistoryCopy.h) takes it in on its own
// thread. Between the two, a HistoryReading is the only thing that passes, and it owns the read's
// buffers, so that the copy can take a whole text by exchanging buffers and give the spare ones
// back for the next read.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat/HeldSource.h"
#include "chat/HistoryChange.h"
#include "platform/LockedFile.h"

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

// Where the sampled checks go on from, the time up to which ticking has had its share, and how
// many bytes they still owe at the faster rate since a write was seen.
struct Sampling {
    std::uint64_t at = 0;
    std::chrono::steady_clock::time_point clock;
    std::uint64_t owed = 0;
};

// The file a history text was last taken from, and what the open of that read saw of it.
struct KnownFile {
    platform::FileIdentity identity;
    std::uint64_t size = 0;
    platform::FileTimes times;
};

// What a read fills, reused from read to read: the file's bytes (a whole file's shown in place
// when they hold lone breaks), what a tail's bytes show when that is not the bytes themselves,
// the sampled blocks, and the record of a whole file's bytes made before they were shown in place.
struct ReadBuffers {
    std::string raw;
    std::string shown;
    std::string sample;
    HeldSource source;
};

// The history text that the file's bytes show, told by how it differs from the copy's text;
// `added` lies in the buffers of the reading that holds it.
struct Reading {
    enum class Kind { Same, Tail, Whole } kind;
    std::string_view added;  // Tail: the bytes after the current text; Whole: the whole text
    std::size_t size;        // the length of the text shown
    bool asIs;               // the bytes read show as they stand
    bool rawIsText = false;  // the raw buffer holds the whole text shown, to be taken as it is
    // A read of the file's last bytes only: the bytes it found after those held.
    bool fromTail = false;
    std::string_view rawAdded = {};
};

// What one read or write found, handed to the copy's thread as a value.
struct HistoryReading {
    bool opened = false;             // a read opened the file: the field is redrawn
    std::optional<Reading> reading;  // the text to take in, when the work succeeded
    HistoryChange::Caret caret = HistoryChange::Caret::Start;
    std::optional<platform::FileIdentity> identity;  // the file the bytes came from
    std::uint64_t sizeAtOpen = 0;                    // and what its open saw of it
    platform::FileTimes times;
    bool whole = false;                                             // all of the file was read
    std::chrono::steady_clock::time_point at;                       // when the whole read began
    std::optional<Sampling> sampling;                               // the sampled checks went on
    std::optional<std::chrono::steady_clock::time_point> openedAt;  // when the file was opened
    std::string unlockedFile;  // the file was opened without a lock (UnlockedFile)
    // The read's buffers, which `reading` points into; held by pointer, so that moving the
    // reading leaves those views where they were.
    std::unique_ptr<ReadBuffers> buffers;
};

}  // namespace chat
