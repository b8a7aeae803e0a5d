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

void Chat::StartUp(const std::function<void()>& showFirstRunMessage)
{
    fields_.Timer1.enabled = false;
    settings_.CreateList();
    if (!LoadFieldSettings(settings_, fields_)) showFirstRunMessage();
}

void Chat::Send() { RunNow(SendSteps()); }
void Chat::StartSession() { RunNow(StartSessionSteps()); }
void Chat::Refresh() { RunNow(RefreshSteps()); }
void Chat::Clear() { RunNow(ClearSteps()); }
void Chat::EndSession() { RunNow(EndSessionSteps()); }

Operation Chat::SendSteps()
{
    return {{[this, line = MessageLine(fields_.Name, fields_.Edit)] {
                 file_.AppendToFile(fields_, line);
             },
             [this](bool written) {
                 file_.TakePending();
                 // Only now: a send that failed leaves the typed text for another try.
                 if (written) fields_.Edit.clear();
             }}};
}

Operation Chat::StartSessionSteps()
{
    return {
        {[this] { file_.FetchHistory(fields_); },
         [this](bool read) {
             file_.TakePending();
             if (!read) return;
             fields_.Timer1.interval = ParsePeriod(fields_.Edit1);
             fields_.Timer1.enabled = true;
         }},
        {[this, marker = SessionStartMarker(fields_.Name, now_())] {
             file_.AppendToFile(fields_, marker);
         },
         [this](bool) { file_.TakePending(); }},
        {[this] { SaveFieldSettings(settings_, fields_); }, nullptr},
    };
}

Operation Chat::RefreshSteps()
{
    return {{[this] { file_.FetchTick(fields_); }, [this](bool) { file_.TakePending(); }}};
}

Operation Chat::ClearSteps()
{
    // The file first: a clear that could not be written must not look done in the window.
    const std::string marker = ClearMarker(fields_.Name, now_());
    return {{[this, marker] { file_.WriteHistory(fields_, marker); },
             [this, marker](bool written) {
                 if (written) file_.ReplaceHistory(marker);
             }}};
}

Operation Chat::EndSessionSteps()
{
    // The settings are saved even when the marker cannot be written: the window closes after
    // this, and a folder, name or period changed since the session began would be lost. The
    // marker's failure waits for the settings step, which reports both.
    auto historyFailure = std::make_shared<std::optional<platform::Failure>>();
    return {
        {[this, historyFailure, marker = SessionEndMarker(fields_.Name, now_())] {
             try {
                 file_.AppendToFile(fields_, marker);
             } catch (const platform::Failure& failure) {
                 *historyFailure = failure;
             }
         },
         [this](bool) { file_.TakePending(); }},
        {[this, historyFailure] {
             try {
                 SaveFieldSettings(settings_, fields_);
             } catch (const platform::Failure& failure) {
                 if (*historyFailure) throw platform::BothFailures(**historyFailure, failure);
                 throw;
             }
             if (*historyFailure) throw **historyFailure;
             settings_.FreeList();
         },
         nullptr},
    };
}

std::optional<std::string> Chat::TakeWarning()
{
    if (!warnedNoLocks_ && !file_.UnlockedFile().empty()) {
        warnedNoLocks_ = true;
        return platform::LinesMayBeLost(file_.UnlockedFile()).what();
    }
    if (!warnedLocalLocks_ && !file_.LocallyLockedFile().empty()) {
        warnedLocalLocks_ = true;
        return platform::LinesMayBeLostBetweenComputers(file_.LocallyLockedFile()).what();
    }
    return std::nullopt;
}

} // namespace chat
