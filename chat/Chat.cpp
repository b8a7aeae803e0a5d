#include "chat/Chat.h"

#include <exception>
#include <utility>

#include "chat/FieldSettings.h"
#include "chat/Period.h"
#include "platform/FileFailures.h"

namespace chat {

Chat::Chat(MainFields& fields, settings::Settings& settings, StampSource now)
    : fields_(fields), settings_(settings), now_(std::move(now))
{
}

LoadedSettings LoadSettingsValue(settings::Settings settings, MainFields fields)
{
    LoadedSettings loaded;
    settings.CreateList();
    try {
        loaded.found = LoadFieldSettings(settings, fields);
    } catch (const std::exception& failure) {
        loaded.found = true;
        loaded.failure = failure.what();
        loaded.unread = settings.FileUnread();
    }
    loaded.fields = std::move(fields);
    loaded.list = std::move(settings.SettingsList);
    return loaded;
}

void Chat::StartUp(const std::function<void()>& showFirstRunMessage)
{
    StartUp(LoadSettingsValue(settings_, fields_), showFirstRunMessage);
}

void Chat::StartUp(const LoadedSettings& loaded, const std::function<void()>& showFirstRunMessage)
{
    fields_.Timer1.enabled = false;
    settings_.CreateList();
    if (!loaded.found) {
        showFirstRunMessage();
        return;
    }
    settings_.SettingsList = loaded.list;
    fields_.Path = loaded.fields.Path;
    fields_.Name = loaded.fields.Name;
    fields_.Edit1 = loaded.fields.Edit1;
    if (loaded.unread) KeepUnreadSettings();
    if (loaded.failure) throw platform::Failure(*loaded.failure);
}

void Chat::StartUpUnanswered(const std::string& settingsFile)
{
    fields_.Timer1.enabled = false;
    settings_.CreateList();
    KeepUnreadSettings();
    throw platform::CannotOpenFile(settingsFile, platform::kErrorTimedOut);
}

void Chat::KeepUnreadSettings()
{
    unreadSettings_ = SettingFields{fields_.Path, fields_.Name, fields_.Edit1};
}

bool Chat::MaySaveSettingsAtClose(const MainFields& typed) const
{
    return !unreadSettings_ ||
           *unreadSettings_ != SettingFields{typed.Path, typed.Name, typed.Edit1};
}

// Each step's work gets the fields as a copy of its own and fills a result of its own, which its
// adopt takes by value afterwards: nothing else passes between the two threads.
using StepResult = HistoryFile::StepResult;

Operation Chat::SendSteps()
{
    return {OperationKind::Send,
            {Step::Of<StepResult>(
                Writes::History,
                [this, fields = fields_, line = MessageLine(fields_.Name, fields_.Edit)](
                    StepResult& result) { file_.AppendToFile(fields, line, result); },
                [this](StepResult result, bool) { file_.Take(result); })}};
}

Operation Chat::StartSessionSteps()
{
    return {
        OperationKind::StartSession,
        {
            Step::Of<StepResult>(
                Writes::Nothing,
                [this, fields = fields_](StepResult& read) { file_.FetchHistory(fields, read); },
                [this](StepResult read, bool succeeded) {
                    file_.Take(read);
                    if (!succeeded) return;
                    fields_.Timer1.interval = ParsePeriod(fields_.Edit1);
                    fields_.Timer1.enabled = true;
                }),
            Step::Of<StepResult>(
                Writes::History,
                [this, fields = fields_, marker = SessionStartMarker(fields_.Name, now_())](
                    StepResult& appended) { file_.AppendToFile(fields, marker, appended); },
                [this](StepResult appended, bool) { file_.Take(appended); }),
            // Start session saves what was typed, as it always does; the settings file is then
            // the user's own, whatever start-up could not read of it.
            Step::WithoutResult(
                Writes::Nothing, [this, fields = fields_] { SaveFieldSettings(settings_, fields); },
                [this](bool) { unreadSettings_.reset(); }),
        }};
}

Operation Chat::RefreshSteps()
{
    return {OperationKind::Refresh,
            {Step::Of<StepResult>(
                Writes::Nothing,
                [this, fields = fields_](StepResult& result) { file_.FetchTick(fields, result); },
                [this](StepResult result, bool) { file_.Take(result); })}};
}

Operation Chat::ClearSteps()
{
    // The file first: a clear that could not be written must not look done in the window.
    const std::string marker = ClearMarker(fields_.Name, now_());
    return {OperationKind::Clear,
            {Step::Of<StepResult>(
                Writes::History,
                [this, fields = fields_, marker](StepResult& result) {
                    file_.WriteHistory(fields, marker, &result);
                },
                [this, marker](StepResult result, bool written) {
                    file_.Take(result);
                    if (written) file_.ReplaceHistory(marker);
                })}};
}

namespace {

// End of session's marker, with the failure that did not stop the settings step after it.
struct MarkerWritten {
    HistoryFile::StepResult appended;
    std::optional<platform::Failure> failure;
};

} // namespace

Operation Chat::EndSessionSteps()
{
    // The settings are saved even when the marker cannot be written: the window closes after
    // this, and a folder, name or period changed since the session began would be lost. The
    // marker's failure waits for the settings step, which reports both. A settings file that
    // start-up could not read is not saved over unless the user chose something of their own.
    return {
        OperationKind::EndSession,
        {
            Step::Of<MarkerWritten>(
                Writes::History,
                [this, fields = fields_, marker = SessionEndMarker(fields_.Name, now_())](
                    MarkerWritten& written) {
                    try {
                        file_.AppendToFile(fields, marker, written.appended);
                    } catch (const platform::Failure& failure) {
                        written.failure = failure;
                    }
                },
                [this](MarkerWritten written, bool) {
                    file_.Take(written.appended);
                    markerFailure_ = std::move(written.failure);
                }),
            Step::Of<std::optional<platform::Failure>>(
                Writes::Nothing,
                [this, fields = fields_, save = MaySaveSettingsAtClose(fields_)](
                    std::optional<platform::Failure>& notSaved) {
                    try {
                        if (save) SaveFieldSettings(settings_, fields);
                    } catch (const platform::Failure& failure) {
                        notSaved = failure;
                    }
                },
                [this](std::optional<platform::Failure> notSaved, bool) {
                    const std::optional<platform::Failure> marker =
                        std::exchange(markerFailure_, std::nullopt);
                    if (marker && notSaved) throw platform::BothFailures(*marker, *notSaved);
                    if (marker) throw *marker;
                    if (notSaved) throw *notSaved;
                    settings_.FreeList();
                }),
        }};
}

std::optional<std::string> Chat::TakeWarning()
{
    if (!warnedNoLocks_ && !file_.UnlockedFile().empty()) {
        warnedNoLocks_ = true;
        return platform::RefreshesUnlocked(file_.UnlockedFile()).what();
    }
    return std::nullopt;
}

} // namespace chat
