#pragma once
// What every command of korvel-cli starts from: the history folder, the name and the period,
// given on the command line or else taken from the window's settings file (found as the window
// finds it: beside the program, or the user's own in the configuration folder), and where its
// output and notes go.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "chat/LineKinds.h"
#include "chat/MainFields.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"

namespace cli {

// How long a write is waited for before it is given up, as the window gives up the session's
// end when it closes on a share that does not answer.
inline constexpr std::chrono::milliseconds kWriteBound{2000};
// How long a write tries again while the file is busy, held by other participants in turn; each
// try that finds it so says that the work goes on, so kWriteBound then counts from that try.
inline constexpr std::chrono::milliseconds kBusyBound{10000};

struct Participant {
    chat::MainFields fields;  // Path, typedPath, Name and Edit1 set
    std::int32_t period = 250;
    TerminalText terminal;
};

// Reads the settings only for what the options leave out. A settings file that fails to load is
// noted on standard error, and what it did set is used, as the window goes on after the box.
Participant MakeParticipant(const Options& options, TerminalText terminal);

// The time and date of a line composed now, in the user's regional format.
chat::Stamp StampNow();

// A message on standard error: "korvel-cli: " and the text, ended with "." where the window's
// error box would end it so; `asIs`: a text of the user's (what was not sent), not ended.
void Note(const TerminalText& terminal, std::string_view message, bool asIs = false);

// Notes how many characters of a message Windows-1251 lacked, when any did.
void NoteLacking(const TerminalText& terminal, std::size_t lacking);

// Raised when standard output is closed (a reader gone, `| head`): the program ends quietly.
struct OutputClosed {};
// Writes all of `bytes` to standard output, or raises OutputClosed.
void WriteOut(std::string_view bytes);

}  // namespace cli
