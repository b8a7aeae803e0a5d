#include "chat/HistoryFile.h"

#include <cstring>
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
        file.ReadAll(raw_);
    } catch (const OsError& error) {
        throw CannotOpenFile(local, error.Code());
    }
    ShownHistoryText(raw_, shown_);
    if (shown_.size() > kHistoryCapacity) throw TextExceedsCapacity();
    Adopt(fields, HistoryChange::Caret::Start);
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
        file->ReadAll(raw_);
    } catch (const OsError& error) {
        throw CannotOpenFile(local, error.Code());
    }

    const std::uint64_t oldSize = raw_.size();
    raw_ += AppendedBytes(raw_, line);
    ShownHistoryText(raw_, shown_);
    if (shown_.size() > kHistoryCapacity) throw TextExceedsCapacity();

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
    Adopt(fields, HistoryChange::Caret::End);
}

void HistoryFile::ReplaceHistory(MainFields& fields, std::string_view line)
{
    if (fields.History == line) return;
    fields.History.assign(line);
    fields.historyChange.Note(HistoryChange::Kind::Replaced, 0, HistoryChange::Caret::Start);
}

void HistoryFile::Adopt(MainFields& fields, HistoryChange::Caret caret)
{
    std::string& history = fields.History;
    const std::size_t oldSize = history.size();
    const bool keepsOld =
        shown_.size() >= oldSize && std::memcmp(shown_.data(), history.data(), oldSize) == 0;
    if (keepsOld && shown_.size() == oldSize) return;

    if (keepsOld) {
        history.append(shown_, oldSize);
        fields.historyChange.Note(HistoryChange::Kind::Extended, oldSize, caret);
    } else {
        // The old text becomes the spare buffer for the next read.
        history.swap(shown_);
        fields.historyChange.Note(HistoryChange::Kind::Replaced, 0, caret);
    }
}

} // namespace chat
