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

// Each step's work gets the fields as a copy of its own and fills a reading of its own, which its
// adopt takes by value afterwards and whose buffers it gives back to the read for the next step's
// work. The settings steps save a copy of the settings, made with the step, and their adopt takes
// in what the save left in its list. Nothing else passes between the two threads.

Operation Chat::SendSteps()
{
    return {OperationKind::Send,
            {Step::Of<HistoryReading>(
                Writes::History,
                [this, fields = fields_, line = MessageLine(fields_.Name, fields_.Edit)](
                    HistoryReading& found) { read_.AppendLine(fields, line, copy_, found); },
                [this](HistoryReading found, bool) { TakeIn(found); })}};
}

namespace {

// A settings step's copy of the settings, as its save left them, and the failure of that save
// when an earlier failure of the operation is to be reported with it.
struct SettingsSaved {
    std::optional<settings::Settings> settings;
    std::optional<platform::Failure> failure;
};

}  // namespace

Operation Chat::StartSessionSteps()
{
    return {OperationKind::StartSession,
            {
                Step::Of<HistoryReading>(
                    Writes::Nothing,
                    [this, fields = fields_](HistoryReading& found) {
                        read_.ReadWhole(fields, copy_, found);
                    },
                    [this](HistoryReading found, bool succeeded) {
                        TakeIn(found);
                        if (!succeeded) return;
                        fields_.Timer1.interval = ParsePeriod(fields_.Edit1);
                        fields_.Timer1.enabled = true;
                    }),
                Step::Of<HistoryReading>(
                    Writes::History,
                    [this, fields = fields_, marker = SessionStartMarker(fields_.Name, now_())](
                        HistoryReading& found) { read_.AppendLine(fields, marker, copy_, found); },
                    [this](HistoryReading found, bool) { TakeIn(found); }),
                // Start session saves what was typed, as it always does; the settings file is then
                // the user's own, whatever start-up could not read of it.
                Step::Of<SettingsSaved>(
                    Writes::Nothing,
                    [settings = settings_, fields = fields_](SettingsSaved& saved) {
                        saved.settings = settings;
                        SaveFieldSettings(*saved.settings, fields);
                    },
                    [this](SettingsSaved saved, bool) {
                        if (saved.settings)
                            settings_.SettingsList = std::move(saved.settings->SettingsList);
                        unreadSettings_.reset();
                    }),
            }};
}

Operation Chat::RefreshSteps()
{
    return {OperationKind::Refresh,
            {Step::Of<HistoryReading>(
                Writes::Nothing,
                [this, fields = fields_](HistoryReading& found) {
                    read_.ReadForTick(fields, copy_, found);
                },
                [this](HistoryReading found, bool) { TakeIn(found); })}};
}

Operation Chat::ClearSteps()
{
    // The file first: a clear that could not be written must not look done in the window.
    const std::string marker = ClearMarker(fields_.Name, now_());
    return {OperationKind::Clear,
            {Step::Of<HistoryReading>(
                Writes::History,
                [this, fields = fields_, marker](HistoryReading& found) {
                    read_.ReplaceFile(fields, marker, &found);
                },
                [this, marker](HistoryReading found, bool written) {
                    TakeIn(found);
                    if (written) copy_.ReplaceHistory(marker);
                })}};
}

namespace {

// End of session's marker, with the failure that did not stop the settings step after it.
struct MarkerWritten {
    HistoryReading appended;
    std::optional<platform::Failure> failure;
};

}  // namespace

Operation Chat::EndSessionSteps()
{
    // The settings are saved even when the marker cannot be written: the window closes after
    // this, and a folder, name or period changed since the session began would be lost. The
    // marker's failure waits for the settings step, which reports both. A settings file that
    // start-up could not read is not saved over unless the user chose something of their own.
    return {OperationKind::EndSession,
            {
                Step::Of<MarkerWritten>(
                    Writes::History,
                    [this, fields = fields_,
                     marker = SessionEndMarker(fields_.Name, now_())](MarkerWritten& written) {
                        try {
                            read_.AppendLine(fields, marker, copy_, written.appended);
                        } catch (const platform::Failure& failure) {
                            written.failure = failure;
                        }
                    },
                    [this](MarkerWritten written, bool) {
                        TakeIn(written.appended);
                        markerFailure_ = std::move(written.failure);
                    }),
                Step::Of<SettingsSaved>(
                    Writes::Nothing,
                    [settings = settings_, fields = fields_,
                     save = MaySaveSettingsAtClose(fields_)](SettingsSaved& saved) {
                        saved.settings = settings;
                        try {
                            if (save) SaveFieldSettings(*saved.settings, fields);
                        } catch (const platform::Failure& failure) {
                            saved.failure = failure;
                        }
                    },
                    [this](SettingsSaved saved, bool) {
                        const std::optional<platform::Failure> marker =
                            std::exchange(markerFailure_, std::nullopt);
                        if (!marker && !saved.failure) {
                            settings_.FreeList();
                            return;
                        }
                        if (saved.settings)
                            settings_.SettingsList = std::move(saved.settings->SettingsList);
                        if (marker && saved.failure)
                            throw platform::BothFailures(*marker, *saved.failure);
                        throw marker ? *marker : *saved.failure;
                    }),
            }};
}

std::optional<std::string> Chat::TakeWarning()
{
    if (!warnedNoLocks_ && !copy_.UnlockedFile().empty()) {
        warnedNoLocks_ = true;
        return platform::RefreshesUnlocked(copy_.UnlockedFile()).what();
    }
    return std::nullopt;
}

}  // namespace chat
