// The refresh tick, and the read that a send shares with it: what the file holds past the bytes
// the text was taken from, found by reading the file's last bytes, and the safety net for what
// those bytes cannot show.
#include "chat/HistoryFile.h"


#include "chat/HistoryText.h"
#include "chat/TypedFolder.h"
#include "platform/ErrorCodes.h"
#include "platform/FileFailures.h"
#include "platform/LockedFile.h"

namespace chat {

using platform::AsFileStep;
using platform::FileStep;
using platform::LockedFile;
using platform::TextExceedsCapacity;
using Clock = std::chrono::steady_clock;

namespace {

std::chrono::nanoseconds TimeToSample(std::size_t bytes, std::size_t rate)
{
    return std::chrono::nanoseconds(static_cast<std::int64_t>(bytes) * 1'000'000'000 /
                                    static_cast<std::int64_t>(rate));
}

// The blocks before the last bytes, a block more for where the round stands.
std::chrono::milliseconds Round(std::size_t size, std::size_t rate)
{
    return std::chrono::ceil<std::chrono::milliseconds>(
        TimeToSample(TickReadStart(size) + kSampleBlock, rate));
}

} // namespace

std::size_t TickReadStart(std::size_t size)
{
    const std::size_t start = size - std::min(size, kTickOverlap);
    return start - start % kSampleBlock;
}

std::chrono::milliseconds SampleRound(std::size_t size) { return Round(size, kSampleRate); }

std::chrono::milliseconds QuietSampleRound(std::size_t size)
{
    return Round(size, kQuietSampleRate);
}

// A tick holds no lock and waits for nothing (LockedFile::OpenForTick): a file that a writer holds
// where the client enforces its lock, or that another computer holds open without sharing, is a
// tick skipped, changing nothing and reporting nothing; the next tick reads it. A tick that reads
// the file in the middle of a write (where locks only advise) shows what it read, and the next
// one, finding the bytes it read still there or the file rewritten, shows the rest.
void HistoryFile::FetchTick(const MainFields& fields, StepResult& result)
{
    result = {};
    const auto now = clock_();
    const std::string local = LocalHistoryFileName(fields);
    if (Unchanged(local, now)) {
        result.opened = true;  // the field is redrawn, as at every tick
        return;
    }
    const bool done = AsFileStep(FileStep::Open, local, [&] {
        try {
            return ReadForTick(local, now, result);
        } catch (const platform::OsError& error) {
            if (!platform::HeldElsewhere(error.Code())) throw;
            result = {};
            return true;
        }
    });
    if (!done) TakeWholeRead(result);
}

bool HistoryFile::Unchanged(const std::string& local, Clock::time_point now) const
{
    if (!known_ || !lastOpened_ || now - *lastOpened_ >= kQuietTicksFor) return false;
    const std::optional<platform::FileLook> look = platform::LookAt(local);
    return look && look->identity == known_->identity && look->size == known_->size &&
           look->times == known_->times;
}

bool HistoryFile::ReadForTick(const std::string& local, Clock::time_point now, StepResult& result)
{
    const LockedFile file = LockedFile::OpenForTick(local);
    NoteFile(result, file);
    result.opened = true;
    // A file past the capacity is refused from the size its open saw, unread.
    if (file.SizeAtOpen() > kHistoryCapacity) throw TextExceedsCapacity();
    if (known_) {
        if (const std::optional<std::size_t> overlap = ReadTail(file)) {
            const std::string_view tail = std::string_view(raw_).substr(*overlap);
            const bool written = !tail.empty() || file.SizeAtOpen() != known_->size ||
                                 file.TimesAtOpen() != known_->times;
            if (SamplesAgree(file, now, written, result)) {
                result.reading = GrownBy(tail);
                if (result.reading->size > kHistoryCapacity) throw TextExceedsCapacity();
                return true;
            }
        }
    }
    result.sampling.reset();
    result.whole = true;
    result.at = now;
    file.ReadAll(raw_, kHistoryCapacity + 1);
    return false;
}

std::optional<std::size_t> HistoryFile::ReadTail(const LockedFile& file)
{
    // What the open saw may only send the read to the whole file sooner: a size it reports can
    // be one cached a moment ago (the kernel's SMB client keeps it for a second, smaller than the
    // bytes read past it meanwhile), so it proves nothing either way; a file that is shorter shows
    // in the read itself, which then ends before the held bytes do. The same size with other
    // times is a file rewritten in place.
    const std::string_view held = HeldBytes();
    if (file.Identity() != known_->identity) return std::nullopt;
    if (file.SizeAtOpen() == known_->size && file.TimesAtOpen() != known_->times)
        return std::nullopt;
    // The bytes go into raw_, so that raw_ holds the whole file exactly when the read began at
    // its start: the text may then take raw_ as it is.
    const std::size_t start = TickReadStart(held.size());
    file.ReadFrom(start, raw_, kHistoryCapacity + 1 - start);
    if (start + raw_.size() > kHistoryCapacity) throw TextExceedsCapacity();
    const std::size_t overlap = held.size() - start;
    if (raw_.size() < overlap || std::string_view(raw_).substr(0, overlap) != held.substr(start))
        return std::nullopt;
    return overlap;
}

// The blocks go round the bytes before the last ones, which the tail read covers, at the rate
// that the time since the last check allows, a whole number of blocks at a time.
bool HistoryFile::SamplesAgree(const LockedFile& file, Clock::time_point now, bool written,
                               StepResult& result)
{
    const std::string_view held = HeldBytes();
    const std::size_t region = TickReadStart(held.size());
    if (region == 0) {
        result.sampling = Sampling{0, now, 0};
        return true;
    }
    Sampling next = sampling_;
    if (written) next.owed = region;
    next.clock = std::max(next.clock, now - kSampleCredit);
    const std::size_t rate = next.owed > 0 ? kSampleRate : kQuietSampleRate;
    const auto credit = std::chrono::duration_cast<std::chrono::nanoseconds>(now - next.clock);
    std::size_t bytes = static_cast<std::size_t>(credit.count() *
                                                 static_cast<std::int64_t>(rate) / 1'000'000'000);
    bytes -= bytes % kSampleBlock;
    result.sampling = next;
    if (bytes == 0) return true;
    const std::size_t at = next.at < region ? static_cast<std::size_t>(next.at) : 0;
    const std::size_t length = std::min(bytes, region - at);
    file.ReadFrom(at, sample_, length);
    next.at = at + length == region ? 0 : at + length;
    // Time is spent only on what was read: the rest of the credit goes on from the start.
    next.clock += TimeToSample(length, rate);
    next.owed -= std::min<std::uint64_t>(next.owed, length);
    result.sampling = next;
    return std::string_view(sample_) == held.substr(at, length);
}

// The bytes after the held ones show on their own, but for an LF right after a held CR: the two
// are one line break, which the text already shows.
HistoryFile::Reading HistoryFile::GrownBy(std::string_view tail)
{
    const std::string_view held = HeldBytes();
    const bool completesBreak = !held.empty() && held.back() == '\r' && tail.starts_with('\n');
    Reading reading = Grown(completesBreak ? tail.substr(1) : tail);
    reading.fromTail = true;
    reading.rawAdded = tail;
    if (completesBreak) reading.asIs = false;
    return reading;
}

} // namespace chat
