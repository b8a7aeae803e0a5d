#pragma once
// The history file: where it lies, and how the window's copy of it is read and written.
//
// Reads take a shared lock, writes an exclusive one (see platform/LockedFile.h), each for that
// one operation. A write never truncates the file before the lock is held, and adding a line
// never truncates it at all: the line goes onto the file's current content, in place, so lines
// written by other computers since this window last read the file stay, and a write that stops
// short (a full disk) leaves every earlier line as it was. Only a clear replaces the file.
#include <string>
#include <string_view>

#include "chat/MainFields.h"

namespace chat {

// The largest history text the window takes; a longer file fails with
// "Text exceeds memo capacity".
inline constexpr std::size_t kHistoryCapacity = 64u << 20;

// `Path` followed directly by "QLX_file.txt", as typed (Windows-1251).
std::string HistoryFileName(const MainFields& fields);

class HistoryFile {
public:
    // Reads the whole file and makes its text the history text, unless it already is.
    // Fails with "Cannot open file ..." (also when the file does not exist) or
    // "Text exceeds memo capacity"; the history text is then unchanged.
    void ReadHistory(MainFields& fields);

    // Replaces the whole file of the fields' Path with `text`. Fails with "Cannot create
    // file ..." or "Stream write error".
    void WriteHistory(const MainFields& fields, std::string_view text);

    // Adds `line` onto the file's current content (a missing file counts as empty) by the rule of
    // AppendHistoryLine, and makes the result the history text. On any failure the file and the
    // history text are as they were.
    void AppendLine(MainFields& fields, std::string_view line);

    // Makes the history text exactly `line`.
    static void ReplaceHistory(MainFields& fields, std::string_view line);

private:
    // Makes shown_ the history text, noting how it changed.
    void Adopt(MainFields& fields, HistoryChange::Caret caret);

    std::string raw_;    // the file's bytes, reused from read to read
    std::string shown_;  // those bytes as history text, reused likewise
};

} // namespace chat
