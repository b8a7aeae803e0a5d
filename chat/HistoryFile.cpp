#include "chat/HistoryFile.h"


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

namespace {

std::string LocalFileName(const MainFields& fields)
{
    return LocalHistoryFileName(fields);
}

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

// The bytes that add `line` at the end of the file `raw`, by the rule of AppendHistoryLine: the
// file's text ends with a line break exactly when its last byte is a CR or an LF.
std::string AppendedBytes(std::string_view raw, std::string_view line)
{
    std::string bytes;
    const bool atLineStart = raw.empty() || raw.back() == '\r' || raw.back() == '\n';
    if (atLineStart) {
        bytes.append(line);
        bytes.append("\r\n");
    } else {
        bytes.append("\r\n");
        bytes.append(line);
    }
    return bytes;
}

} // namespace

std::string HistoryFileName(const MainFields& fields)
{
    return fields.Path + "QLX_file.txt";
}

void HistoryFile::FetchHistory(const MainFields& fields, StepResult& result)
{
    result = {};
    const std::string local = LocalFileName(fields);
    AsFileStep(FileStep::Open, local, [&] {
        const LockedFile file = LockedFile::OpenForRead(local);
        NoteLock(result, file, local);
        NoteFile(result, file);
        result.opened = true;
        result.whole = true;
        result.at = clock_();
        // A file past the capacity is refused from the size its open saw, unread.
        if (file.SizeAtOpen() > kHistoryCapacity) throw TextExceedsCapacity();
        file.ReadAll(raw_, kHistoryCapacity + 1);
    });
    TakeWholeRead(result);
}

void HistoryFile::TakeWholeRead(StepResult& result)
{
    if (raw_.size() > kHistoryCapacity) throw TextExceedsCapacity();
    const Reading reading = Compare();
    if (reading.size > kHistoryCapacity) throw TextExceedsCapacity();
    result.reading = reading;
    result.caret = HistoryChange::Caret::Start;
}

void HistoryFile::Take(const StepResult& result)
{
    if (!result.unlockedFile.empty()) unlockedFile_ = result.unlockedFile;
    if (result.opened) ++reads_;
    if (result.openedAt) lastOpened_ = result.openedAt;
    if (result.reading) {
        Adopt(*result.reading, result.caret);
        known_.reset();
        if (result.identity) known_ = Known{*result.identity, result.sizeAtOpen, result.times};
        // A whole read has seen every byte: the sampled checks begin their time again.
        if (result.whole) {
            sampling_.clock = result.at;
            sampling_.owed = 0;
        }
        if (result.sampling) sampling_ = *result.sampling;
    }
}

// The check comes after the open, where a share that hangs is most likely to keep the work
// waiting: when it answers after all, the write still does not begin.
void HistoryFile::CheckWritingAllowed(const std::string& local) const
{
    if (writingStopped_.set) throw CannotCreateFile(local, platform::kErrorTimedOut);
}

void HistoryFile::WriteHistory(const MainFields& fields, std::string_view text,
                               StepResult* result)
{
    const std::string local = LocalFileName(fields);
    const SideLock side = TakeSideLock(local);
    const LockedFile file = AsFileStep(FileStep::Create, local, [&] {
        LockedFile opened = LockedFile::OpenForWrite(local);
        CheckWritingAllowed(local);
        return opened;
    });
    if (result) NoteLock(*result, file, local);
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

void HistoryFile::AppendToFile(const MainFields& fields, std::string_view line,
                               StepResult& result)
{
    result = {};
    const std::string local = LocalFileName(fields);
    const SideLock side = TakeSideLock(local);
    const LockedFile file =
        AsFileStep(FileStep::Create, local, [&] { return LockedFile::OpenForWrite(local); });
    NoteLock(result, file, local);
    NoteFile(result, file);
    if (keepsNoText_) {
        AppendAfterLastBytes(file, side, local, line);
        return;
    }
    // Under the exclusive lock, only the file's last bytes are read when they show the file as
    // the text holds it: the lock then lasts a small read and the write, whatever the size.
    std::optional<std::size_t> overlap;
    AsFileStep(FileStep::Open, local, [&] {
        // As a read does: a file past the capacity is refused from the size its open saw, unread.
        if (file.SizeAtOpen() > kHistoryCapacity) throw TextExceedsCapacity();
        if (known_) overlap = ReadTail(file);
        if (!overlap) file.ReadAll(raw_, kHistoryCapacity + 1);
    });
    if (raw_.size() > kHistoryCapacity) throw TextExceedsCapacity();
    if (!overlap) {
        result.whole = true;
        result.at = clock_();
    }

    // raw_ ends where the file does, and holds its last byte unless the file is empty.
    // Kept apart from raw_, which a whole read may show in place.
    const std::string appended = AppendedBytes(raw_, line);
    raw_ += appended;
    const Reading reading = overlap ? GrownBy(std::string_view(raw_).substr(*overlap)) : Compare();
    if (reading.size > kHistoryCapacity) throw TextExceedsCapacity();

    CheckWritingAllowed(local);
    CheckSideLockFresh(side, local);
    // The bytes go at the file's end as it is when they are written, not at the size read: a
    // writer that our lock does not bind may have rewritten the file meanwhile, and writing at the
    // old size would then leave a gap of NUL bytes. A failed append takes back what it wrote.
    AsFileStep(FileStep::Write, local, [&] { file.Append(appended); });
    result.reading = reading;
    result.caret = HistoryChange::Caret::End;
}

// Only the file's last byte decides where the line's break goes. The read starts where the
// window's append reads its overlap and goes to the real end, which Append then writes at.
void HistoryFile::AppendAfterLastBytes(const LockedFile& file, const SideLock& side,
                                       const std::string& local, std::string_view line)
{
    if (file.SizeAtOpen() > kHistoryCapacity) throw TextExceedsCapacity();
    std::size_t start = TickReadStart(file.SizeAtOpen());
    AsFileStep(FileStep::Open, local, [&] {
        file.ReadFrom(start, raw_, kHistoryCapacity + 1 - start);
        // Shorter than its open said: nothing is known of its last byte but from the whole file.
        if (raw_.empty() && start > 0) {
            start = 0;
            file.ReadAll(raw_, kHistoryCapacity + 1);
        }
    });
    const std::string bytes = AppendedBytes(raw_, line);
    if (start + raw_.size() + bytes.size() > kHistoryCapacity) throw TextExceedsCapacity();
    CheckWritingAllowed(local);
    CheckSideLockFresh(side, local);
    AsFileStep(FileStep::Write, local, [&] { file.Append(bytes); });
}

void HistoryFile::NoteLock(StepResult& result, const LockedFile& file, const std::string& local)
{
    if (!file.Locked()) result.unlockedFile = local;
}

void HistoryFile::NoteFile(StepResult& result, const LockedFile& file) const
{
    result.openedAt = clock_();
    result.identity = file.Identity();
    result.sizeAtOpen = file.SizeAtOpen();
    result.times = file.TimesAtOpen();
}

void HistoryFile::ReplaceHistory(std::string_view line)
{
    // The text always shows as it stands, even should the line hold a break of its own.
    ShownHistoryText(line, shown_);
    if (text_ == shown_) return;
    // No file's bytes are kept for it: a file that does not begin with it is compared the long way.
    text_.swap(shown_);
    known_.reset();  // the file is not known to hold it
    source_.reset();
    ++replacements_;
    caret_ = HistoryChange::Caret::Start;
}

std::size_t HistoryFile::HeldSize() const
{
    return source_ ? static_cast<std::size_t>(source_->Size()) : text_.size();
}

std::string_view HistoryFile::HeldLast() const
{
    if (source_) return source_->Last();
    return std::string_view(text_).substr(TickReadStart(text_.size()));
}

bool HistoryFile::HeldAre(std::size_t at, std::string_view bytes) const
{
    if (source_) return source_->Shows(at, bytes, text_);
    return bytes == std::string_view(text_).substr(at, bytes.size());
}

// The history text always shows as it stands, so a file whose bytes begin with it needs only the
// bytes after it tested: none at the common tick, when nothing changed, and just the new tail
// when the file grew. Bytes with lone breaks are shown in place in raw_, with what the tick keeps
// of them taken first: a second copy of a long history would double what it costs.
HistoryFile::Reading HistoryFile::Compare()
{
    const std::string_view raw = raw_;
    if (raw.starts_with(text_)) return Grown(raw.substr(text_.size()), true);
    // The long way: what the bytes show, compared with the text as it is made.
    if (const std::optional<std::size_t> end = EndOfShown(raw, text_)) {
        // The bytes differ from the text they show, so they hold a lone break.
        readSource_.Assign(raw);
        if (*end == raw.size()) return {Reading::Kind::Same, {}, text_.size(), false};
        ShowInPlace(raw_, *end);
        const std::string_view tail = std::string_view(raw_).substr(*end);
        return {Reading::Kind::Tail, tail, text_.size() + tail.size(), false};
    }
    const bool asIs = ShowsAsIs(raw);
    if (!asIs) {
        readSource_.Assign(raw);
        ShowInPlace(raw_);
    }
    return {Reading::Kind::Whole, raw_, raw_.size(), asIs, true};
}

// A history text that shows as it stands never ends in a lone CR, so what the grown file shows is
// that text followed by what the new bytes show on their own.
HistoryFile::Reading HistoryFile::Grown(std::string_view tail, bool inRaw)
{
    if (tail.empty()) return {Reading::Kind::Same, {}, text_.size(), true};
    if (ShowsAsIs(tail)) {
        return {Reading::Kind::Tail, tail, text_.size() + tail.size(), true, inRaw};
    }
    if (inRaw) {
        readSource_.Assign(raw_);
        const std::size_t from = raw_.size() - tail.size();
        ShowInPlace(raw_, from);
        const std::string_view shown = std::string_view(raw_).substr(from);
        return {Reading::Kind::Tail, shown, text_.size() + shown.size(), false, true};
    }
    ShownHistoryText(tail, shown_);
    return {Reading::Kind::Tail, shown_, text_.size() + shown_.size(), false};
}

// When raw_ holds the whole new text, its buffer becomes the text: adding the tail to the text
// instead could need room for a second copy of a long history. The old text's buffer becomes the
// spare one for the next read.
void HistoryFile::GrowText(const Reading& reading, bool asIs)
{
    if (reading.rawIsText || (asIs && reading.size == raw_.size()))
        text_.swap(raw_);
    else if (text_.empty() && reading.added.size() == reading.size)
        TakeWhole(reading);  // the first read: no copy of a whole history
    else
        text_.append(reading.added);
}

void HistoryFile::TakeWhole(const Reading& reading)
{
    if (reading.rawIsText)
        text_.swap(raw_);
    else if (reading.added.data() == shown_.data() && reading.added.size() == shown_.size())
        text_.swap(shown_);
    else
        text_.assign(reading.added);
}

void HistoryFile::Adopt(const Reading& reading, HistoryChange::Caret caret)
{
    if (reading.fromTail) {
        AdoptTail(reading, caret);
        return;
    }
    switch (reading.kind) {
    case Reading::Kind::Same:
        break;
    case Reading::Kind::Tail:
        GrowText(reading, reading.asIs);
        caret_ = caret;
        break;
    case Reading::Kind::Whole:
        TakeWhole(reading);
        ++replacements_;
        caret_ = caret;
        break;
    }
    if (reading.asIs) {
        source_.reset();
    } else {
        if (!source_) source_.emplace();
        std::swap(*source_, readSource_);
    }
}

// The held bytes grow by the tail read, whether or not the text does (an LF that completes a CR
// held shows nothing new). While they show as they stand they are the text itself; the first
// lone break makes them a record of their own, taken from the text before it grows.
void HistoryFile::AdoptTail(const Reading& reading, HistoryChange::Caret caret)
{
    const bool asIs = !source_ && reading.asIs;
    if (!asIs) {
        if (!source_) source_ = HeldSource::Of(text_);
        source_->Extend(reading.rawAdded);
    }
    if (reading.kind == Reading::Kind::Tail) {
        GrowText(reading, asIs);
        caret_ = caret;
    }
}

} // namespace chat
