// korvel-cli follow: the history read as the window's ticks read it (chat::HistoryFile's
// FetchTick, only what changed), printed as it grows.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "chat/HistoryFile.h"
#include "cli/Commands.h"
#include "cli/HistoryPrinter.h"

namespace cli {
namespace {

// Waits for the next tick without spinning. Asks the output for no event, so only a closed one
// (a pipe whose reader is gone, a terminal hung up) ends the wait early: false then.
bool WaitForTick(std::int32_t period)
{
    pollfd output{STDOUT_FILENO, 0, 0};
    int ready;
    do {
        ready = poll(&output, 1, period);
    } while (ready < 0 && errno == EINTR);
    return !(ready > 0 && (output.revents & (POLLERR | POLLHUP)) != 0);
}

// A failing tick is noted once; the same failure again says nothing until a tick succeeds.
class TickFailures {
public:
    explicit TickFailures(const TerminalText& terminal) : terminal_(terminal) {}
    void Failed(const std::string& message)
    {
        if (last_ != message) Note(terminal_, message);
        last_ = message;
    }
    void Succeeded() { last_.reset(); }

private:
    const TerminalText& terminal_;
    std::optional<std::string> last_;
};

}  // namespace

int Follow(const Options& options, Participant& participant)
{
    const chat::MainFields& fields = participant.fields;
    chat::HistoryFile file;
    HistoryPrinter printer(participant.terminal, options.raw, options.lines, WriteOut);
    // The first read fails as the window's start of a session does: no file, no folder, a link.
    file.ReadHistory(fields);
    printer.Start(file.Text());
    if (options.once) return 0;
    TickFailures failures(participant.terminal);
    while (WaitForTick(participant.period)) {
        const chat::HistoryMark before = file.Mark();
        chat::HistoryReading result;
        try {
            file.FetchTick(fields, result);
            file.TakeIn(result);
            failures.Succeeded();
        } catch (const platform::Failure& failure) {
            file.TakeIn(result);
            failures.Failed(failure.what());
        }
        printer.Show(file.Text(), chat::ChangeBetween(before, file.Mark(), file.Caret()));
    }
    return 0;
}

}  // namespace cli
