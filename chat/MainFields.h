#pragma once
// The main window's fields as plain state: what the chat operations read and write. The window
// copies the editable fields in before an operation runs and shows what changed afterwards.
// Every text is Windows-1251 bytes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace chat {

// How `History` changed since the window last showed it, so the window can mirror the change
// without comparing texts: a read that found the file only grown adds just the new tail.
struct HistoryChange {
    enum class Kind { None, Extended, Replaced };
    // Where the caret goes: a replaced text puts it at the start, an added line after itself.
    enum class Caret { Start, End };

    Kind kind = Kind::None;
    std::size_t keptBytes = 0;  // Extended: the old text's first keptBytes bytes are unchanged
    Caret caret = Caret::Start;
    bool redraw = false;        // a read opened the file: the field is redrawn once

    // Folds a further change into this one.
    void Note(Kind next, std::size_t kept, Caret where);
};

// The refresh timer: an interval in milliseconds and an on/off switch. A session runs while it
// is on. An interval of 0 or below fires no ticks.
struct TimerState {
    std::int32_t interval = 10;
    bool enabled = true;

    bool Ticks() const { return enabled && interval > 0; }
};

struct MainFields {
    std::string History;          // the history text, lines separated by CR LF
    std::string Edit;             // the message being typed
    std::string Path = "C:/";     // the history folder, as typed
    std::string Name = "Gurvo";   // the user's name
    std::string Edit1 = "250";    // the refresh period in milliseconds, as typed
    TimerState Timer1;

    HistoryChange historyChange;  // reset by the window once it has shown the change
};

} // namespace chat
