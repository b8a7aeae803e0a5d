#include "chat/Chat.h"

#include "chat/Period.h"

namespace chat {

Chat::Chat(MainFields& fields, settings::Settings& settings, StampSource now)
    : fields_(fields), settings_(settings), now_(std::move(now))
{
}

void Chat::StartUp(const std::function<void()>& showFirstRunMessage)
{
    fields_.Timer1.enabled = false;
    settings_.CreateList();
    if (!settings_.LoadSettings(fields_)) showFirstRunMessage();
}

void Chat::Send()
{
    file_.AppendLine(fields_, MessageLine(fields_.Name, fields_.Edit));
    // Only now: a send that failed leaves the typed text for another try.
    fields_.Edit.clear();
}

void Chat::StartSession()
{
    file_.ReadHistory(fields_);
    fields_.Timer1.interval = ParsePeriod(fields_.Edit1);
    fields_.Timer1.enabled = true;
    file_.AppendLine(fields_, SessionStartMarker(fields_.Name, now_()));
    settings_.SaveSettings(fields_);
}

void Chat::Refresh()
{
    file_.ReadHistory(fields_);
}

void Chat::Clear()
{
    const std::string marker = ClearMarker(fields_.Name, now_());
    // The file first: a clear that could not be written must not look done in the window.
    file_.WriteHistory(fields_, marker);
    file_.ReplaceHistory(marker);
}

void Chat::EndSession()
{
    file_.AppendLine(fields_, SessionEndMarker(fields_.Name, now_()));
    settings_.SaveSettings(fields_);
    settings_.FreeList();
}

} // namespace chat
