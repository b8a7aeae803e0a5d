// korvel-cli: a participant in a Korvel chat for scripts and terminals, on the window's own core.
// Every failure reaches the user here, in one place: its message on standard error and the exit
// status, 1 for a failure and 2 for a command line that cannot be followed.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Participant.h"
#include "cli/TerminalText.h"

namespace {

int Run(const cli::Options& options, const cli::TerminalText& terminal)
{
    switch (options.command) {
    case cli::Command::Help:
        std::fputs(terminal.Message(cli::HelpText()).c_str(), stdout);
        return 0;
    case cli::Command::Version: std::fputs("korvel-cli " KORVEL_VERSION "\n", stdout); return 0;
    default: break;
    }
    cli::Participant participant = cli::MakeParticipant(options, terminal);
    if (options.command == cli::Command::Send) return cli::Send(options, participant);
    if (options.command == cli::Command::Follow) return cli::Follow(options, participant);
    return cli::ChatInTerminal(options, participant);
}

std::string Messages(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " message" : " messages");
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // A closed output is seen as a failed write, and ends the program quietly.
    std::signal(SIGPIPE, SIG_IGN);
    const cli::TerminalText terminal = cli::TerminalText::FromLocale();
    int status = 1;
    try {
        status =
            Run(cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc)), terminal);
    } catch (const cli::UsageError& error) {
        cli::Note(terminal, error.what());
        std::fputs("Try 'korvel-cli --help'.\n", stderr);
        status = 2;
    } catch (const cli::OutputClosed&) {
        status = 0;
    } catch (const cli::Unsent& unsent) {
        cli::Note(terminal, unsent.what());
        cli::Note(terminal,
                  Messages(unsent.sent) + " sent before it; not sent: " + unsent.notSent +
                      (unsent.mayLand ? " (it may still land once the share answers)" : ""),
                  true);
    } catch (const std::exception& failure) {
        cli::Note(terminal, failure.what());
    }
    return status;
}
