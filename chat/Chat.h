#pragma once
// The things a user does with the chat, each run by one handler of the main window, on the
// window's fields as plain state. Each operation stops at its first failure and raises it as a
// platform::Failure; the steps done before it stay done.
//
// The chat owns the history text; the window reads it, and learns what an operation changed by
// taking a mark before it and asking for the change since that mark afterwards.
//
// Each operation comes in steps (chat/Operation.h), for a window that does the file work on a
// thread of its own: the lines are composed (the clock read) and the fields copied when the steps
// are made, each work hands what it found to its adopt as a value, and the history text and the
// fields change only in the adopt halves.
//
// What it does not do: show anything, or run on its own. The window decides when each runs.
#include <functional>
#include <optional>
#include <string>

#include "chat/FieldSettings.h"
#include "chat/HistoryChange.h"
#include "chat/HistoryCopy.h"
#include "chat/HistoryRead.h"
#include "chat/LineKinds.h"
#include "chat/MainFields.h"
#include "chat/Operation.h"
#include "platform/Failure.h"
#include "settings/Settings.h"

namespace chat {

class Chat {
public:
    using StampSource = std::function<Stamp()>;

    Chat(MainFields& fields, settings::Settings& settings, StampSource now);

    // Switches the timer off and loads the settings; `showFirstRunMessage` is called when there
    // is no settings file yet. No session starts and the history file is not touched.
    void StartUp(const std::function<void()>& showFirstRunMessage);
    // Start-up from settings loaded elsewhere (LoadSettingsValue): the same, with what that load
    // left taken in here.
    void StartUp(const LoadedSettings& loaded, const std::function<void()>& showFirstRunMessage);
    // Start-up when the settings file did not answer in time: the fields keep their defaults, and
    // end of session will not save them over the settings file it could not read. Fails with
    // "Cannot open file ..." for `settingsFile`, timed out.
    void StartUpUnanswered(const std::string& settingsFile);
    // The operations, each in steps (chat/Operation.h) made from the fields as they stand now;
    // each step's work reads its own copy of them, and hands what it found to its adopt as a value.
    // Adds "Name:  Edit" to the history file. Edit is the window's: the chat never changes it.
    Operation SendSteps();
    // Reads the history, starts the timer with the period in Edit1, adds a session-start marker
    // and saves the settings.
    Operation StartSessionSteps();
    // Reads the history again.
    Operation RefreshSteps();
    // Replaces the whole history file with a clear marker; creates the file when missing.
    Operation ClearSteps();
    // Adds a session-end marker, saves the settings and frees the settings list. The settings are
    // saved even when the marker cannot be written (the window closes after this); when both
    // fail, one failure carries both messages, the history's first.
    Operation EndSessionSteps();

    // False when start-up could not read the settings file (it did not answer, could not be
    // opened or read, or was too large) and the user has neither started a session since nor
    // typed a folder, name or period other than start-up left: the close then leaves the file as
    // it was instead of putting defaults nobody chose over it.
    bool MaySaveSettingsAtClose(const MainFields& typed) const;

    // From any thread: no write to the history file begins from now on (HistoryRead::StopWriting).
    void StopWriting() { read_.StopWriting(); }

    // A warning the user is given once per run of the program, after the operation that first
    // met its cause: the history's file system keeps no locks, so the chat goes on without them
    // (writers are kept apart by the side lock, but a refresh may show a line half written).
    // Returns it that once, and nothing before or after.
    std::optional<std::string> TakeWarning();

    // The history text, lines separated by CR LF (Windows-1251).
    const std::string& History() const { return copy_.Text(); }
    HistoryMark Mark() const { return copy_.Mark(); }
    // What the history text went through since `before`, failed operations included.
    HistoryChange ChangeSince(const HistoryMark& before) const
    {
        return chat::ChangeBetween(before, copy_.Mark(), copy_.Caret());
    }

private:
    MainFields& fields_;
    settings::Settings& settings_;
    StampSource now_;
    // The history text, on the window's thread; the file work, on the worker's.
    HistoryCopy copy_;
    HistoryRead read_;
    // Takes in what a step's read found, and gives its buffers back for the next read.
    void TakeIn(HistoryReading& found) { read_.Reuse(copy_.TakeIn(found)); }
    bool warnedNoLocks_ = false;
    // What start-up left in the settings fields when it could not read the settings file.
    struct SettingFields {
        std::string path, name, period;
        bool operator==(const SettingFields&) const = default;
    };
    void KeepUnreadSettings();
    std::optional<SettingFields> unreadSettings_;
    // End of session's marker that could not be written, until its settings step reports it.
    std::optional<platform::Failure> markerFailure_;
};

}  // namespace chat
