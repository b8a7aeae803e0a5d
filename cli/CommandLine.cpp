/*
 * Turns the argument list into an Options, or raises UsageError at the first thing it cannot
 * accept. The first argument picks the command, which decides the options allowed; the rest are
 * then read left to right, each option checked against that set, given its value and stored
 * through SetOption, while other words are gathered as text. For example, "send --name=A hi -5"
 * gives the name "A" and the text words "hi" and "-5".
 */
#include "cli/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

#include "chat/Period.h"
#include "platform/Failure.h"

namespace cli {
namespace {

// Which options each command takes; a flag takes no value.
const std::map<Command, std::set<std::string>>& Allowed()
{
    static const std::map<Command, std::set<std::string>> allowed = {
        {Command::Send, {"--folder", "--name"}},
        {Command::Follow, {"--folder", "--period", "--lines", "--once", "--raw"}},
        {Command::Chat, {"--folder", "--name", "--period"}},
    };
    return allowed;
}

// Decides whether the parser may take the next argument as a value: in "--once --raw" the second
// word must stay an option.
bool IsFlag(const std::string& option) { return option == "--once" || option == "--raw"; }

// The period as the window reads its field, and one that ticks.
std::int32_t PeriodOption(const std::string& value)
{
    std::int32_t period = 0;
    try {
        period = chat::ParsePeriod(value);
    } catch (const platform::Failure& failure) {
        // Raised anew as a UsageError so that a bad period counts as a wrong command line, not as
        // a failure of the work.
        throw UsageError(std::string("--period: ") + failure.what());
    }
    // ParsePeriod lets zero and negative numbers through, also in hexadecimal: "0x10" is 16 and
    // passes, "0xFFFFFFFF" is -1 and stops here.
    if (period < 1) throw UsageError("--period: '" + value + "' is not at least 1");
    return period;
}

std::size_t LinesOption(const std::string& value)
{
    char* end = nullptr;
    // strtoull reports overflow only through errno and never clears it, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const unsigned long long lines = std::strtoull(value.c_str(), &end, 10);
    // The first character must be a digit because strtoull itself skips blanks and takes a sign,
    // turning "-1" into a huge count. `end` must reach the terminator, so "12x" fails too. Zero is
    // accepted.
    if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || errno == ERANGE)
        throw UsageError("--lines: '" + value + "' is not a number of lines");
    return static_cast<std::size_t>(lines);
}

// Expects an option already checked against the command's set; an unknown one would be dropped
// silently. An option given twice keeps its last value. `value` is empty for a flag.
void SetOption(Options& options, const std::string& option, const std::string& value)
{
    if (option == "--folder") options.folder = value;
    if (option == "--name") options.name = value;
    if (option == "--period") options.period = PeriodOption(value);
    if (option == "--lines") options.lines = LinesOption(value);
    if (option == "--once") options.once = true;
    if (option == "--raw") options.raw = true;
}

Command CommandNamed(const std::string& word)
{
    if (word == "send") return Command::Send;
    if (word == "follow") return Command::Follow;
    if (word == "chat") return Command::Chat;
    if (word == "--help" || word == "-h") return Command::Help;
    if (word == "--version") return Command::Version;
    throw UsageError("unknown command '" + word + "'");
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) throw UsageError("no command given");
    Options options;
    options.command = CommandNamed(arguments[0]);
    // These two must return before the lookup below: Allowed() has no entry for them, and at()
    // would throw.
    if (options.command == Command::Help || options.command == Command::Version) {
        if (arguments.size() > 1) throw UsageError("'" + arguments[0] + "' takes nothing after it");
        return options;
    }
    const std::set<std::string>& allowed = Allowed().at(options.command);
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Options are long ones: a word such as "-5" is a word of the text.
        if (optionsEnded || (!argument.starts_with("--") && argument != "-h")) {
            words.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            // Help wins over whatever follows it, which is left unchecked, but a mistake before it
            // has already been raised.
            options.command = Command::Help;
            return options;
        }
        // Splits at the first "=", so a value may hold more of them. Without one, `find` gives
        // npos and `substr` returns the whole argument.
        const std::size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        if (!allowed.contains(option))
            throw UsageError("'" + arguments[0] + "' has no option '" + option + "'");
        std::string value;
        if (IsFlag(option)) {
            if (equals != std::string::npos) throw UsageError(option + " takes no value");
        } else if (equals != std::string::npos) {
            // "--name=" gives an empty value, which still counts as given.
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, even one beginning with "--", and
            // the increment keeps the loop from reading it again.
            value = arguments[++i];
        } else {
            throw UsageError(option + " needs a value");
        }
        SetOption(options, option, value);
    }
    if (options.command == Command::Send) {
        // Left unset without words, which means standard input. A single empty argument is still a
        // word, so it sets the text.
        if (!words.empty()) options.text = std::move(words);
    } else if (!words.empty()) {
        throw UsageError("'" + arguments[0] + "' takes no text: '" + words[0] + "'");
    }
    return options;
}

// The 10 shown for --lines repeats the default in Options; the two must change together.
std::string HelpText()
{
    return "Usage: korvel-cli send [--folder DIR] [--name NAME] [TEXT...]\n"
           "       korvel-cli follow [--folder DIR] [--period MS] [--lines N] [--once] [--raw]\n"
           "       korvel-cli chat [--folder DIR] [--name NAME] [--period MS]\n"
           "       korvel-cli --help | --version\n"
           "\n"
           "A participant in a Korvel chat, for scripts and terminals.\n"
           "\n"
           "  send    sends TEXT (its words joined by one blank) as one message; with no TEXT,\n"
           "          each line of standard input as it arrives (an empty line sends nothing)\n"
           "  follow  prints the history's last N lines, then each new line as it lands\n"
           "  chat    starts a session in the terminal: others' lines as they land, each line\n"
           "          typed sent; the session ends at end of input, SIGINT, SIGTERM or SIGHUP\n"
           "\n"
           "  --folder DIR  the folder of the history file QLX_file.txt\n"
           "  --name NAME   the name the messages go under\n"
           "  --period MS   how often the history is read, in milliseconds\n"
           "  --lines N     how many of the last lines follow prints first (10)\n"
           "  --once        print them and end\n"
           "  --raw         print the lines' bytes as the file holds them (Windows-1251)\n"
           "\n"
           "The folder, the name and the period not given are Korvel's own, from its settings\n"
           "file. Exit status: 0 all done, 1 a failure, 2 a wrong command line.\n"
           "See korvel-cli(1).\n";
}

}  // namespace cli
