#include "chat/HistoryFile.h"

#include <optional>

#include "chat/FileFailures.h"
#include "chat/HistoryText.h"
#include "platform/FilePaths.h"
#include "platform/LockedFile.h"

namespace chat {

using platform::LockedFile;
using platform::OsError;

namespace {

std::string LocalFileName(const MainFields& fields)
{
    return platform::MapToLocalPath(HistoryFileName(fields));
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

// Below this length a history text is always read the long way: testing its bytes costs less
// than the system calls of the read, and a short text written into the fields by others (as tests
// do) can never pass for the one this object left.
constexpr std::size_t kVouchedLength = 4096;

} // namespace

std::string HistoryFileName(const MainFields& fields)
{
    return fields.Path + "QLX_file.txt";
}

void HistoryFile::ReadHistory(MainFields& fields)
{
    const std::string local = LocalFileName(fields);
    try {
        const LockedFile file = LockedFile::OpenForRead(local);
        fields.historyChange.redraw = true;
        file.ReadAll(raw_, kHistoryCapacity + 1);
    } catch (const OsError& error) {
        throw CannotOpenFile(local, error.Code());
    }
    if (raw_.size() > kHistoryCapacity) throw TextExceedsCapacity();
    const Reading reading = Compare(fields.History);
    if (reading.size > kHistoryCapacity) throw TextExceedsCapacity();
    Adopt(fields, reading, HistoryChange::Caret::Start);
}

void HistoryFile::WriteHistory(const MainFields& fields, std::string_view text)
{
    const std::string local = LocalFileName(fields);
    std::optional<LockedFile> file;
    try {
        file.emplace(LockedFile::OpenForWrite(local));
        file->Resize(0);
    } catch (const OsError& error) {
        throw CannotCreateFile(local, error.Code());
    }
    try {
        file->WriteAt(0, text);
    } catch (const OsError&) {
        throw StreamWriteError();
    }
}

void HistoryFile::AppendLine(MainFields& fields, std::string_view line)
{
    const std::string local = LocalFileName(fields);
    std::optional<LockedFile> file;
    try {
        file.emplace(LockedFile::OpenForWrite(local));
    } catch (const OsError& error) {
        throw CannotCreateFile(local, error.Code());
    }
    try {
        file->ReadAll(raw_, kHistoryCapacity + 1);
    } catch (const OsError& error) {
        throw CannotOpenFile(local, error.Code());
    }
    if (raw_.size() > kHistoryCapacity) throw TextExceedsCapacity();

    const std::uint64_t oldSize = raw_.size();
    raw_ += AppendedBytes(raw_, line);
    const Reading reading = Compare(fields.History);
    if (reading.size > kHistoryCapacity) throw TextExceedsCapacity();

    try {
        file->WriteAt(oldSize, std::string_view(raw_).substr(oldSize));
    } catch (const OsError&) {
        // Take back the part of the line that got in, so the file ends where it ended before.
        try {
            file->Resize(oldSize);
        } catch (const OsError&) {
        }
        throw StreamWriteError();
    }
    Adopt(fields, reading, HistoryChange::Caret::End);
}

void HistoryFile::ReplaceHistory(MainFields& fields, std::string_view line)
{
    if (fields.History == line) return;
    fields.History.assign(line);
    leftData_ = nullptr;  // the line is not known to show as it stands
    fields.historyChange.Note(HistoryChange::Kind::Replaced, 0, HistoryChange::Caret::Start);
}

bool HistoryFile::Vouched(const std::string& history) const
{
    return leftData_ != nullptr && leftData_ == history.data() && leftSize_ == history.size() &&
           leftSize_ >= kVouchedLength;
}

HistoryFile::Reading HistoryFile::Compare(const std::string& history)
{
    const std::string_view raw = raw_;
    if (Vouched(history)) {
        if (raw.starts_with(history)) return Grown(history, raw.substr(history.size()));
        if (!sourceIsText_ && raw == source_)
            return {Reading::Kind::Same, {}, history.size(), false};
    }
    // The long way: test every byte, and compare what they show with the whole text.
    const bool asIs = ShowsAsIs(raw);
    std::string_view shown = raw;
    if (!asIs) {
        ShownHistoryText(raw, shown_);
        shown = shown_;
    }
    if (!shown.starts_with(history)) return {Reading::Kind::Whole, shown, shown.size(), asIs};
    const std::string_view tail = shown.substr(history.size());
    if (tail.empty()) return {Reading::Kind::Same, {}, history.size(), asIs};
    return {Reading::Kind::Tail, tail, shown.size(), asIs};
}

// A history text that shows as it stands never ends in a lone CR, so what the grown file shows is
// that text followed by what the new bytes show on their own.
HistoryFile::Reading HistoryFile::Grown(const std::string& history, std::string_view tail)
{
    if (tail.empty()) return {Reading::Kind::Same, {}, history.size(), true};
    if (ShowsAsIs(tail)) return {Reading::Kind::Tail, tail, history.size() + tail.size(), true};
    ShownHistoryText(tail, shown_);
    if (shown_.empty()) return {Reading::Kind::Same, {}, history.size(), false};
    return {Reading::Kind::Tail, shown_, history.size() + shown_.size(), false};
}

// The whole text read becomes the history text by exchanging buffers; the old text's buffer
// becomes the spare one for the next read.
void HistoryFile::TakeWhole(std::string& history, const Reading& reading)
{
    if (reading.asIs && reading.added.size() == raw_.size())
        history.swap(raw_);
    else if (reading.added.data() == shown_.data() && reading.added.size() == shown_.size())
        history.swap(shown_);
    else
        history.assign(reading.added);
}

void HistoryFile::Adopt(MainFields& fields, const Reading& reading, HistoryChange::Caret caret)
{
    std::string& history = fields.History;
    switch (reading.kind) {
    case Reading::Kind::Same:
        break;
    case Reading::Kind::Tail:
        fields.historyChange.Note(HistoryChange::Kind::Extended, history.size(), caret);
        if (history.empty() && reading.added.size() == reading.size)
            TakeWhole(history, reading);  // the first read: no copy of a whole history
        else
            history.append(reading.added);
        break;
    case Reading::Kind::Whole:
        TakeWhole(history, reading);
        fields.historyChange.Note(HistoryChange::Kind::Replaced, 0, caret);
        break;
    }
    leftData_ = history.data();
    leftSize_ = history.size();
    sourceIsText_ = reading.asIs;
    if (sourceIsText_)
        source_ = std::string();  // no copy of the file needed: give its memory back
    else
        source_.swap(raw_);
}

} // namespace chat
