#pragma once
// What korvel-cli was asked to do, read from its command line. A command line it cannot follow
// raises UsageError, which ends the program with status 2.
//
// What it does not do: look at the settings file. Options that are not given stay empty, and
// the participant takes them from the window's settings (cli/Participant.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Send, Follow, Chat, Help, Version };

struct Options {
    Command command = Command::Help;
    // As given, in the locale's encoding.
    std::optional<std::string> folder;
    std::optional<std::string> name;
    std::optional<std::int32_t> period;  // milliseconds, at least 1
    std::size_t lines = 10;
    bool once = false;
    bool raw = false;
    // send: the words of the message, when any were given (else the lines of standard input).
    std::optional<std::vector<std::string>> text;
};

Options ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string HelpText();

}  // namespace cli
