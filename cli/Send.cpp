// korvel-cli send: each message appended as the window's send appends it, through the core's
// own append (chat::HistoryFile::AppendToFile) with its exclusion of every other writer. The
// history itself is not kept, so a send costs the same whatever the history's length.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "chat/HistoryFile.h"
#include "chat/LineKinds.h"
#include "chat/TypedFolder.h"
#include "cli/Commands.h"
#include "cli/FileProcess.h"
#include "cli/LineReader.h"
#include "platform/FileFailures.h"
#include "platform/LockedFile.h"
#include "platform/SystemErrorText.h"

namespace cli {

void AppendLine(chat::HistoryFile& file, const chat::MainFields& fields, const std::string& line,
                const std::function<void()>& stillTrying)
{
    const auto lastTry = std::chrono::steady_clock::now() + kBusyBound;
    const std::string busy = ". " + platform::SystemErrorText(EBUSY);
    for (;;) {
        chat::HistoryReading result;
        try {
            file.AppendToFile(fields, line, result);
            file.TakeIn(result);
            return;
        } catch (const platform::Failure& failure) {
            file.TakeIn(result);
            if (!std::string_view(failure.what()).ends_with(busy) ||
                std::chrono::steady_clock::now() >= lastTry)
                throw;
        }
        stillTrying();
    }
}

FileProcess::Handler Appender(const chat::MainFields& fields)
{
    auto file = std::make_shared<chat::HistoryFile>();
    file->KeepNoText();
    return [file, fields](const std::string& line,
                          const std::function<void()>& stillTrying) -> std::string {
        try {
            AppendLine(*file, fields, line, stillTrying);
            return {};
        } catch (const std::exception& failure) {
            return failure.what();
        }
    };
}

namespace {

class Sender {
public:
    explicit Sender(Participant& participant)
        : participant_(participant), process_(Appender(participant.fields))
    {
    }

    // Sends one message, typed as `text`; raises Unsent when it fails or the share does not
    // answer within kWriteBound (the program must then end).
    void Message(const std::string& text)
    {
        const TerminalText::Typed typed = participant_.terminal.ToCp1251(text);
        const std::string line = chat::MessageLine(participant_.fields.Name, typed.cp1251);
        process_.Post(line);
        std::optional<std::string> failure;
        // Each try on a busy file says so; a share that answers nothing for kWriteBound is given
        // up.
        while (!failure) {
            if (!process_.WaitFor(kWriteBound)) {
                process_.Abandon();
                throw Unsent(platform::CannotCreateFile(
                                 chat::LocalHistoryFileName(participant_.fields), ETIMEDOUT),
                             sent_, text, true);
            }
            try {
                failure = process_.Reply();
            } catch (const platform::Failure& gone) {
                throw Unsent(gone, sent_, text, false);
            }
        }
        if (!failure->empty()) throw Unsent(platform::Failure(*failure), sent_, text, false);
        ++sent_;
        NoteLacking(participant_.terminal, typed.lacking);
    }

private:
    Participant& participant_;
    FileProcess process_;
    std::size_t sent_ = 0;
};

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += ' ';
        text += words[i];
    }
    return text;
}

}  // namespace

int Send(const Options& options, Participant& participant)
{
    Sender sender(participant);
    if (options.text) {
        sender.Message(Joined(*options.text));
        return 0;
    }
    LineReader input;
    std::string line;
    for (;;) {
        while (input.Next(line))
            if (!line.empty()) sender.Message(line);
        if (!input.ReadFrom(STDIN_FILENO)) break;
    }
    while (input.Next(line))
        if (!line.empty()) sender.Message(line);
    return 0;
}

}  // namespace cli
