#pragma once
// The main window's typed fields and its timer as plain state: what the chat operations read and
// write. The window copies the typed fields in before an operation runs and shows them afterwards.
// Every text is Windows-1251 bytes, typedPath aside. The history text is not among them: the
// history file owns it (chat/HistoryFile.h) and the window only reads it.
#include <cstdint>
#include <string>

namespace chat {

// The refresh timer: an interval in milliseconds and an on/off switch. A session runs while it
// is on. An interval of 0 or below fires no ticks.
struct TimerState {
    std::int32_t interval = 10;
    bool enabled = true;

    bool Ticks() const { return enabled && interval > 0; }
};

struct MainFields {
    std::string Edit;            // the message being typed
    std::string Path = "C:/";    // the history folder, as typed
    std::string typedPath;       // the same exactly as typed, UTF-8 (chat/TypedFolder.h)
    std::string Name = "Gurvo";  // the user's name
    std::string Edit1 = "250";   // the refresh period in milliseconds, as typed
    TimerState Timer1;
};

}  // namespace chat
