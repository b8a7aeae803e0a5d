#pragma once
// The three commands of korvel-cli. Each returns the program's exit status or raises: a
// platform::Failure (status 1, its message on standard error), Unsent (the same, with what was
// and was not sent), OutputClosed (status 0, quietly).
#include <cstddef>
#include <functional>
#include <string>

#include "chat/HistoryFile.h"
#include "chat/MainFields.h"
#include "cli/CommandLine.h"
#include "cli/FileProcess.h"
#include "cli/Participant.h"
#include "platform/Failure.h"

namespace cli {

// A send that failed, and what had been sent before it.
class Unsent : public platform::Failure {
public:
    Unsent(const platform::Failure& failure, std::size_t sentBefore, std::string failed,
           bool mayStillLand)
        : platform::Failure(failure), sent(sentBefore), notSent(std::move(failed)),
          mayLand(mayStillLand)
    {
    }
    std::size_t sent;     // messages sent before this one
    std::string notSent;  // the message that failed, as typed (the locale's encoding)
    bool mayLand;         // given up while the share still had it: it may land after all
};

int Send(const Options& options, Participant& participant);
int Follow(const Options& options, Participant& participant);
int ChatInTerminal(const Options& options, Participant& participant);

// What a send's file process does with each line asked for (cli/FileProcess.h): appends it through
// the core, keeping no history text; the reply is empty, or the failure's message.
FileProcess::Handler Appender(const chat::MainFields& fields);

// Adds `line` to the history file through the core (HistoryFile::AppendToFile, whose result it
// takes in). A file that others hold past the core's short wait is busy, not failed: it is tried
// again, `stillTrying` called before each new try, for kBusyBound; then its failure is raised.
void AppendLine(chat::HistoryFile& file, const chat::MainFields& fields, const std::string& line,
                const std::function<void()>& stillTrying);

}  // namespace cli
