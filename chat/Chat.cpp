#include "chat/Chat.h"

#include <memory>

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

void Chat::Send() { RunNow(SendSteps()); }
void Chat::StartSession() { RunNow(StartSessionSteps()); }
void Chat::Refresh() { RunNow(RefreshSteps()); }
void Chat::Clear() { RunNow(ClearSteps()); }
void Chat::EndSession() { RunNow(EndSessionSteps()); }

// Each step's work gets the fields as a copy of its own, and a reading that only it writes and
// only the step's adopt reads, after it; the adopt gives the reading's buffers back to the read
// for the next step's work. The settings steps get a copy of the settings (SettingsToSave).
// Nothing else passes between the two threads.

Operation Chat::SendSteps()
{
    auto result = std::make_shared<HistoryReading>();
    return {{[this, result, fields = fields_, line = MessageLine(fields_.Name, fields_.Edit)] {
                 read_.AppendLine(fields, line, copy_, *result);
             },
             [this, result](bool written) {
                 TakeIn(*result);
                 // Only now: a send that failed leaves the typed text for another try.
                 if (written) fields_.Edit.clear();
             }}};
}

Operation Chat::StartSessionSteps()
{
    auto read = std::make_shared<HistoryReading>();
    auto appended = std::make_shared<HistoryReading>();
    auto saved = SettingsToSave();
    return {
        {[this, read, fields = fields_] { read_.ReadWhole(fields, copy_, *read); },
         [this, read](bool succeeded) {
             TakeIn(*read);
             if (!succeeded) return;
             fields_.Timer1.interval = ParsePeriod(fields_.Edit1);
             fields_.Timer1.enabled = true;
         }},
        {[this, appended, fields = fields_, marker = SessionStartMarker(fields_.Name, now_())] {
             read_.AppendLine(fields, marker, copy_, *appended);
         },
         [this, appended](bool) { TakeIn(*appended); }},
        // Start session saves what was typed, as it always does; the settings file is then the
        // user's own, whatever start-up could not read of it.
        {[saved, fields = fields_] { SaveFieldSettings(*saved, fields); },
         [this, saved](bool) {
             settings_.SettingsList = std::move(saved->SettingsList);
             unreadSettings_.reset();
         }},
    };
}

Operation Chat::RefreshSteps()
{
    auto result = std::make_shared<HistoryReading>();
    return {{[this, result, fields = fields_] { read_.ReadForTick(fields, copy_, *result); },
             [this, result](bool) { TakeIn(*result); }}};
}

Operation Chat::ClearSteps()
{
    // The file first: a clear that could not be written must not look done in the window.
    const std::string marker = ClearMarker(fields_.Name, now_());
    auto result = std::make_shared<HistoryReading>();
    return {{[this, result, fields = fields_, marker] {
                 read_.ReplaceFile(fields, marker, result.get());
             },
             [this, result, marker](bool written) {
                 TakeIn(*result);
                 if (written) copy_.ReplaceHistory(marker);
             }}};
}

Operation Chat::EndSessionSteps()
{
    // The settings are saved even when the marker cannot be written: the window closes after
    // this, and a folder, name or period changed since the session began would be lost. The
    // marker's failure waits for the settings step, which reports both. A settings file that
    // start-up could not read is not saved over unless the user chose something of their own.
    auto historyFailure = std::make_shared<std::optional<platform::Failure>>();
    auto appended = std::make_shared<HistoryReading>();
    auto saved = SettingsToSave();
    return {
        {[this, historyFailure, appended, fields = fields_,
          marker = SessionEndMarker(fields_.Name, now_())] {
             try {
                 read_.AppendLine(fields, marker, copy_, *appended);
             } catch (const platform::Failure& failure) {
                 *historyFailure = failure;
             }
         },
         [this, appended](bool) { TakeIn(*appended); }},
        {[historyFailure, saved, fields = fields_, save = MaySaveSettingsAtClose(fields_)] {
             try {
                 if (save) SaveFieldSettings(*saved, fields);
             } catch (const platform::Failure& failure) {
                 if (*historyFailure) throw platform::BothFailures(**historyFailure, failure);
                 throw;
             }
             if (*historyFailure) throw **historyFailure;
         },
         [this, saved](bool done) {
             if (done)
                 settings_.FreeList();
             else
                 settings_.SettingsList = std::move(saved->SettingsList);
         }},
    };
}

// The settings steps save from a copy of the settings of their own, made with the step on the
// window's thread; what the save left in its list is taken in by the step's adopt, on that thread.
std::shared_ptr<settings::Settings> Chat::SettingsToSave() const
{
    return std::make_shared<settings::Settings>(settings_);
}

std::optional<std::string> Chat::TakeWarning()
{
    if (!warnedNoLocks_ && !copy_.UnlockedFile().empty()) {
        warnedNoLocks_ = true;
        return platform::RefreshesUnlocked(copy_.UnlockedFile()).what();
    }
    return std::nullopt;
}

} // namespace chat
