/*
 * Builds the participant a command works with, and gives the commands their time stamps, notes and
 * output. The settings are loaded first, so that whatever the command line gave then overwrites
 * them. Notes go to standard error and WriteOut's bytes to standard output, so a program reading
 * the output finds no notes in it.
 */
#include "cli/Participant.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "chat/FieldSettings.h"
#include "chat/Period.h"
#include "platform/Failure.h"
#include "platform/LocaleStamps.h"
#include "settings/Settings.h"

namespace cli {
namespace {

// A folder given on the command line names the folder itself: the history file lies in it,
// whether or not a separator ends it.
std::string AsFolder(std::string folder)
{
    if (!folder.empty() && !folder.ends_with('/') && !folder.ends_with('\\')) folder += '/';
    return folder;
}

}  // namespace

Participant MakeParticipant(const Options& options, TerminalText terminal)
{
    Participant participant{{}, 250, terminal};
    chat::MainFields& fields = participant.fields;
    const bool wantsPeriod = options.command != Command::Send;
    const bool wantsName = options.command != Command::Follow;
    // Sending needs no period and following no name, so the lack of one there does not open the
    // settings: a send given both folder and name never reads them.
    if (!options.folder || (wantsName && !options.name) || (wantsPeriod && !options.period)) {
        settings::Settings settings = settings::Settings::ForThisProgram();
        settings.CreateList();
        try {
            chat::LoadFieldSettings(settings, fields);
        } catch (const platform::Failure& failure) {
            Note(terminal, failure.what());
        }
    }
    if (options.folder) {
        fields.typedPath = AsFolder(terminal.ToUtf8(*options.folder));
        fields.Path = terminal.ToCp1251(fields.typedPath).cp1251;
    }
    if (options.name) {
        const TerminalText::Typed name = terminal.ToCp1251(*options.name);
        fields.Name = name.cp1251;
        if (name.lacking > 0)
            Note(terminal, "the name has " + std::to_string(name.lacking) +
                               " characters that Windows-1251 lacks, written as \"?\"");
    }
    if (options.period) {
        participant.period = *options.period;
    } else if (wantsPeriod) {
        // The window's period; one that would never tick (0 or less) ticks at the window's
        // default instead, since following that never reads is of no use.
        const std::int32_t period = chat::ParsePeriod(fields.Edit1);
        participant.period = period > 0 ? period : 250;
    }
    return participant;
}

chat::Stamp StampNow()
{
    // The regional format is read on the first call and kept for the later ones.
    static const platform::LocaleStamps stamps = platform::LocaleStamps::FromUserLocale();
    // Time and date come from this one reading, so a line composed at midnight cannot pair one
    // day's time with the next day's date.
    const std::tm now = platform::LocalNow();
    std::string time = stamps.Time(now);
    return chat::Stamp{std::move(time), stamps.Date(now)};
}

void Note(const TerminalText& terminal, std::string_view message, bool asIs)
{
    std::string line = "korvel-cli: " + std::string(message);
    // Compares the last byte's value: "x" and "?" lie above "." and get one, "!" and "." do not.
    // Without the cast, the last byte of a Cyrillic letter in UTF-8 would be negative where char
    // is signed, and the message would go unended.
    if (!asIs && !message.empty() && static_cast<unsigned char>(message.back()) > '.') line += '.';
    line = terminal.Message(line) + "\n";
    std::fputs(line.c_str(), stderr);
}

void NoteLacking(const TerminalText& terminal, std::size_t lacking)
{
    if (lacking > 0)
        Note(terminal,
             std::to_string(lacking) + " characters that Windows-1251 lacks sent as \"?\"");
}

void WriteOut(std::string_view bytes)
{
    while (!bytes.empty()) {
        // A pipe may take only a part: with 4 of 10 bytes written, the loop goes on with the other
        // 6.
        const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw OutputClosed{};
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace cli
