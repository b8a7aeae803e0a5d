// The worker's reads and writes of the history file: a whole read, the refresh tick and the read
// that a send shares with it (what the file holds past the bytes the text was taken from, found by
// reading the file's last bytes, and the safety net for what those bytes cannot show), the append
// and the replace.
#include "chat/HistoryRead.h"

#include "chat/HistoryText.h"
#include "chat/TypedFolder.h"
#include "platform/ErrorCodes.h"
#include "platform/FileFailures.h"
#include "platform/LockedFile.h"
#include "platform/SideLock.h"

namespace chat {

using platform::AsFileStep;
using platform::CannotCreateFile;
using platform::FileStep;
using platform::LockedFile;
using platform::SideLock;
using platform::StreamWriteError;
using platform::TextExceedsCapacity;
using Clock = std::chrono::steady_clock;
namespace {

// Every write first takes the side lock, which keeps writers apart on every computer and client
// (see platform/SideLock.h), then the file's own exclusive lock inside it. A folder where the
// side lock cannot be created (read-only, gone) fails as the file's create would.
SideLock TakeSideLock(const std::string& local)
{
    return AsFileStep(FileStep::Create, local,
                      [&] { return SideLock::Take(local, platform::kLockWait); });
}

// A write that would begin under a side lock held too long (a share that answered slowly) is
// refused as busy: another computer may take a lock that old for one left behind.
void CheckSideLockFresh(const SideLock& side, const std::string& local)
{
    if (!side.StillFresh()) throw CannotCreateFile(local, platform::kErrorBusy);
}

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

}  // namespace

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

ReadBuffers& HistoryRead::Begin(HistoryReading& found)
{
    std::unique_ptr<ReadBuffers> buffers = std::move(found.buffers);
    if (!buffers) buffers = std::move(buffers_);
    if (!buffers) buffers = std::make_unique<ReadBuffers>();
    found = {};
    found.buffers = std::move(buffers);
    return *found.buffers;
}

void HistoryRead::ReadWhole(const MainFields& fields, const HistoryCopy& copy,
                            HistoryReading& found)
{
    std::string& raw = Begin(found).raw;
    const std::string local = LocalHistoryFileName(fields);
    AsFileStep(FileStep::Open, local, [&] {
        const LockedFile file = LockedFile::OpenForRead(local);
        NoteLock(found, file, local);
        NoteFile(found, file);
        found.opened = true;
        found.whole = true;
        found.at = clock_();
        // A file past the capacity is refused from the size its open saw, unread.
        if (file.SizeAtOpen() > kHistoryCapacity) throw TextExceedsCapacity();
        file.ReadAll(raw, kHistoryCapacity + 1);
    });
    CompareWholeFile(copy, found);
}

void HistoryRead::CompareWholeFile(const HistoryCopy& copy, HistoryReading& found)
{
    if (found.buffers->raw.size() > kHistoryCapacity) throw TextExceedsCapacity();
    const Reading reading = Compare(copy, *found.buffers);
    if (reading.size > kHistoryCapacity) throw TextExceedsCapacity();
    found.reading = reading;
    found.caret = HistoryChange::Caret::Start;
}

// The check comes after the open, where a share that hangs is most likely to keep the work
// waiting: when it answers after all, the write still does not begin.
void HistoryRead::CheckWritingAllowed(const std::string& local) const
{
    if (writingStopped_) throw CannotCreateFile(local, platform::kErrorTimedOut);
}

void HistoryRead::ReplaceFile(const MainFields& fields, std::string_view text,
                              HistoryReading* found)
{
    const std::string local = LocalHistoryFileName(fields);
    const SideLock side = TakeSideLock(local);
    const LockedFile file = AsFileStep(FileStep::Create, local, [&] {
        LockedFile opened = LockedFile::OpenForWrite(local);
        CheckWritingAllowed(local);
        return opened;
    });
    if (found) NoteLock(*found, file, local);
    // The old content, to put back should the write fail: a clear that is reported as failed
    // must not have emptied the history. A file that cannot be read, or one too long to keep, is
    // still replaced; it just cannot be put back.
    std::string old;
    const bool canPutBack = platform::Succeeds([&] { file.ReadAll(old, kHistoryCapacity + 1); }) &&
                            old.size() <= kHistoryCapacity;
    CheckSideLockFresh(side, local);
    if (!platform::Succeeds([&] { file.Replace(local, text); })) {
        if (canPutBack) platform::Succeeds([&] { file.Replace(local, old); });
        throw StreamWriteError();
    }
}

void HistoryRead::AppendLine(const MainFields& fields, std::string_view line,
                             const HistoryCopy& copy, HistoryReading& found)
{
    ReadBuffers& buffers = Begin(found);
    std::string& raw = buffers.raw;
    const std::string local = LocalHistoryFileName(fields);
    const SideLock side = TakeSideLock(local);
    const LockedFile file =
        AsFileStep(FileStep::Create, local, [&] { return LockedFile::OpenForWrite(local); });
    NoteLock(found, file, local);
    NoteFile(found, file);
    if (keepsNoText_) {
        AppendAfterLastBytes(file, side, local, line, raw);
        return;
    }
    // Under the exclusive lock, only the file's last bytes are read when they show the file as
    // the copy holds it: the lock then lasts a small read and the write, whatever the size.
    std::optional<std::size_t> overlap;
    AsFileStep(FileStep::Open, local, [&] {
        // As a read does: a file past the capacity is refused from the size its open saw, unread.
        if (file.SizeAtOpen() > kHistoryCapacity) throw TextExceedsCapacity();
        if (copy.Known()) overlap = ReadTail(copy, file, raw);
        if (!overlap) file.ReadAll(raw, kHistoryCapacity + 1);
    });
    if (raw.size() > kHistoryCapacity) throw TextExceedsCapacity();
    if (!overlap) {
        found.whole = true;
        found.at = clock_();
    }

    // The raw buffer ends where the file does, and holds its last byte unless the file is empty.
    // The line's bytes are kept apart from it, as a whole read may show it in place.
    const std::string appended = AppendedBytes(raw, line);
    raw += appended;
    const Reading reading =
        overlap ? ShownAfterHeld(copy, std::string_view(raw).substr(*overlap), buffers)
                : Compare(copy, buffers);
    if (reading.size > kHistoryCapacity) throw TextExceedsCapacity();

    CheckWritingAllowed(local);
    CheckSideLockFresh(side, local);
    // The bytes go at the file's end as it is when they are written, not at the size read: a
    // writer that our lock does not bind may have rewritten the file meanwhile, and writing at the
    // old size would then leave a gap of NUL bytes. A failed append takes back what it wrote.
    AsFileStep(FileStep::Write, local, [&] { file.Append(appended); });
    found.reading = reading;
    found.caret = HistoryChange::Caret::End;
}

// Only the file's last byte decides where the line's break goes. The read starts where the
// copy's append reads its overlap and goes to the real end, which Append then writes at.
void HistoryRead::AppendAfterLastBytes(const LockedFile& file, const SideLock& side,
                                       const std::string& local, std::string_view line,
                                       std::string& raw)
{
    if (file.SizeAtOpen() > kHistoryCapacity) throw TextExceedsCapacity();
    std::size_t start = TickReadStart(file.SizeAtOpen());
    AsFileStep(FileStep::Open, local, [&] {
        file.ReadFrom(start, raw, kHistoryCapacity + 1 - start);
        // Shorter than its open said: nothing is known of its last byte but from the whole file.
        if (raw.empty() && start > 0) {
            start = 0;
            file.ReadAll(raw, kHistoryCapacity + 1);
        }
    });
    const std::string bytes = AppendedBytes(raw, line);
    if (start + raw.size() + bytes.size() > kHistoryCapacity) throw TextExceedsCapacity();
    CheckWritingAllowed(local);
    CheckSideLockFresh(side, local);
    AsFileStep(FileStep::Write, local, [&] { file.Append(bytes); });
}

void HistoryRead::NoteLock(HistoryReading& found, const LockedFile& file, const std::string& local)
{
    if (!file.Locked()) found.unlockedFile = local;
}

void HistoryRead::NoteFile(HistoryReading& found, const LockedFile& file) const
{
    found.openedAt = clock_();
    found.identity = file.Identity();
    found.sizeAtOpen = file.SizeAtOpen();
    found.times = file.TimesAtOpen();
}

// The copy's text always shows as it stands, so a file whose bytes begin with it needs only the
// bytes after it tested: none at the common tick, when nothing changed, and just the new tail
// when the file grew. Bytes with lone breaks are shown in place in the raw buffer, with what the
// copy keeps of them taken first: a second copy of a long history would double what it costs.
Reading HistoryRead::Compare(const HistoryCopy& copy, ReadBuffers& buffers)
{
    const std::string& text = copy.Text();
    std::string& raw = buffers.raw;
    if (std::string_view(raw).starts_with(text))
        return ShownAfterText(copy, std::string_view(raw).substr(text.size()), true, buffers);
    // The long way: what the bytes show, compared with the text as it is made.
    if (const std::optional<std::size_t> end = EndOfShown(raw, text)) {
        // The bytes differ from the text they show, so they hold a lone break.
        buffers.source.Assign(raw);
        if (*end == raw.size()) return {Reading::Kind::Same, {}, text.size(), false};
        ShowInPlace(raw, *end);
        const std::string_view tail = std::string_view(raw).substr(*end);
        return {Reading::Kind::Tail, tail, text.size() + tail.size(), false};
    }
    const bool asIs = ShowsAsIs(raw);
    if (!asIs) {
        buffers.source.Assign(raw);
        ShowInPlace(raw);
    }
    return {Reading::Kind::Whole, raw, raw.size(), asIs, true};
}

// A text that shows as it stands never ends in a lone CR, so what the grown file shows is that
// text followed by what the new bytes show on their own.
Reading HistoryRead::ShownAfterText(const HistoryCopy& copy, std::string_view tail, bool inRaw,
                                    ReadBuffers& buffers)
{
    const std::size_t size = copy.Text().size();
    if (tail.empty()) return {Reading::Kind::Same, {}, size, true};
    if (ShowsAsIs(tail)) return {Reading::Kind::Tail, tail, size + tail.size(), true, inRaw};
    if (inRaw) {
        buffers.source.Assign(buffers.raw);
        const std::size_t from = buffers.raw.size() - tail.size();
        ShowInPlace(buffers.raw, from);
        const std::string_view shown = std::string_view(buffers.raw).substr(from);
        return {Reading::Kind::Tail, shown, size + shown.size(), false, true};
    }
    ShownHistoryText(tail, buffers.shown);
    return {Reading::Kind::Tail, buffers.shown, size + buffers.shown.size(), false};
}

// A tick holds no lock and waits for nothing (LockedFile::OpenForTick): a file that a writer holds
// where the client enforces its lock, or that another computer holds open without sharing, is a
// tick skipped, changing nothing and reporting nothing; the next tick reads it. A tick that reads
// the file in the middle of a write (where locks only advise) shows what it read, and the next
// one, finding the bytes it read still there or the file rewritten, shows the rest.
void HistoryRead::ReadForTick(const MainFields& fields, const HistoryCopy& copy,
                              HistoryReading& found)
{
    Begin(found);
    const auto now = clock_();
    const std::string local = LocalHistoryFileName(fields);
    if (Unchanged(copy, local, now)) {
        found.opened = true;  // the field is redrawn, as at every tick
        return;
    }
    const bool done = AsFileStep(FileStep::Open, local, [&] {
        try {
            return TickFileWork(local, now, copy, found);
        } catch (const platform::OsError& error) {
            if (!platform::HeldElsewhere(error.Code())) throw;
            Begin(found);
            return true;
        }
    });
    if (!done) CompareWholeFile(copy, found);
}

bool HistoryRead::Unchanged(const HistoryCopy& copy, const std::string& local,
                            Clock::time_point now) const
{
    const std::optional<KnownFile>& known = copy.Known();
    if (!known || !copy.LastOpened() || now - *copy.LastOpened() >= kQuietTicksFor) return false;
    const std::optional<platform::FileLook> look = platform::LookAt(local);
    return look && look->identity == known->identity && look->size == known->size &&
           look->times == known->times;
}

bool HistoryRead::TickFileWork(const std::string& local, Clock::time_point now,
                               const HistoryCopy& copy, HistoryReading& found)
{
    std::string& raw = found.buffers->raw;
    const LockedFile file = LockedFile::OpenForTick(local);
    NoteFile(found, file);
    found.opened = true;
    // A file past the capacity is refused from the size its open saw, unread.
    if (file.SizeAtOpen() > kHistoryCapacity) throw TextExceedsCapacity();
    if (const std::optional<KnownFile>& known = copy.Known()) {
        if (const std::optional<std::size_t> overlap = ReadTail(copy, file, raw)) {
            const std::string_view tail = std::string_view(raw).substr(*overlap);
            const bool written = !tail.empty() || file.SizeAtOpen() != known->size ||
                                 file.TimesAtOpen() != known->times;
            if (SamplesAgree(copy, file, now, written, found)) {
                found.reading = ShownAfterHeld(copy, tail, *found.buffers);
                if (found.reading->size > kHistoryCapacity) throw TextExceedsCapacity();
                return true;
            }
        }
    }
    found.sampling.reset();
    found.whole = true;
    found.at = now;
    file.ReadAll(raw, kHistoryCapacity + 1);
    return false;
}

std::optional<std::size_t> HistoryRead::ReadTail(const HistoryCopy& copy, const LockedFile& file,
                                                 std::string& raw)
{
    // What the open saw may only send the read to the whole file sooner: a size it reports can
    // be one cached a moment ago (the kernel's SMB client keeps it for a second, smaller than the
    // bytes read past it meanwhile), so it proves nothing either way; a file that is shorter shows
    // in the read itself, which then ends before the held bytes do. The same size with other
    // times is a file rewritten in place.
    const KnownFile& known = *copy.Known();
    const std::size_t heldSize = copy.HeldSize();
    if (file.Identity() != known.identity) return std::nullopt;
    if (file.SizeAtOpen() == known.size && file.TimesAtOpen() != known.times) return std::nullopt;
    // The bytes go into the raw buffer, so that it holds the whole file exactly when the read
    // began at its start: the text may then take the buffer as it is.
    const std::size_t start = TickReadStart(heldSize);
    file.ReadFrom(start, raw, kHistoryCapacity + 1 - start);
    if (start + raw.size() > kHistoryCapacity) throw TextExceedsCapacity();
    const std::size_t overlap = heldSize - start;
    if (raw.size() < overlap || std::string_view(raw).substr(0, overlap) != copy.HeldLast())
        return std::nullopt;
    return overlap;
}

// The blocks go round the bytes before the last ones, which the tail read covers, at the rate
// that the time since the last check allows, a whole number of blocks at a time.
bool HistoryRead::SamplesAgree(const HistoryCopy& copy, const LockedFile& file,
                               Clock::time_point now, bool written, HistoryReading& found)
{
    const std::size_t region = TickReadStart(copy.HeldSize());
    if (region == 0) {
        found.sampling = Sampling{0, now, 0};
        return true;
    }
    Sampling next = copy.Sampled();
    if (written) next.owed = region;
    next.clock = std::max(next.clock, now - kSampleCredit);
    const std::size_t rate = next.owed > 0 ? kSampleRate : kQuietSampleRate;
    const auto credit = std::chrono::duration_cast<std::chrono::nanoseconds>(now - next.clock);
    std::size_t bytes =
        static_cast<std::size_t>(credit.count() * static_cast<std::int64_t>(rate) / 1'000'000'000);
    bytes -= bytes % kSampleBlock;
    found.sampling = next;
    if (bytes == 0) return true;
    const std::size_t at = next.at < region ? static_cast<std::size_t>(next.at) : 0;
    const std::size_t length = std::min(bytes, region - at);
    // With the byte before them, which tells what an LF they begin with is.
    std::string& sample = found.buffers->sample;
    const std::size_t from = at > 0 ? at - 1 : 0;
    file.ReadFrom(from, sample, length + (at - from));
    next.at = at + length == region ? 0 : at + length;
    // Time is spent only on what was read: the rest of the credit goes on from the start.
    next.clock += TimeToSample(length, rate);
    next.owed -= std::min<std::uint64_t>(next.owed, length);
    found.sampling = next;
    if (sample.size() != length + (at - from)) return false;
    return copy.HeldAre(at, std::string_view(sample).substr(at - from),
                        at > from ? sample[0] : '\0');
}

// The bytes after the held ones show on their own, but for an LF right after a held CR: the two
// are one line break, which the text already shows.
Reading HistoryRead::ShownAfterHeld(const HistoryCopy& copy, std::string_view tail,
                                    ReadBuffers& buffers)
{
    const std::string_view last = copy.HeldLast();
    const bool completesBreak = !last.empty() && last.back() == '\r' && tail.starts_with('\n');
    Reading reading = ShownAfterText(copy, completesBreak ? tail.substr(1) : tail, false, buffers);
    reading.fromTail = true;
    reading.rawAdded = tail;
    if (completesBreak) reading.asIs = false;
    return reading;
}

}  // namespace chat
