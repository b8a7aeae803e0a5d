#pragma once
// One user's main window, as plain state: fields, settings in a program folder of its own, and
// the chat operations on them, with a fixed clock.
#include <fstream>
#include <string>

#include "support/FailureOf.h"
#include "support/RunNow.h"
#include "chat/Chat.h"
#include "chat/TypedFolder.h"

struct Participant {
    Participant(const std::string& historyFolder, const std::string& name,
                const std::string& programDir)
        : settings(programDir, programDir + "config/"), chat(fields, settings, [] {
              return chat::Stamp{"12:00:00", "15.12.2026"};
          })
    {
        fields.Path = historyFolder;
        fields.Name = name;
    }

    // Runs one operation the way the window does and returns its failure message, or "".
    template <typename Operation>
    std::string Run(Operation operation)
    {
        return FailureOf([&] { RunNow(chat, operation); });
    }

    // Makes `text` the window's history text the way it gets there: the history file holds it
    // and a refresh reads it.
    void Shows(const std::string& text)
    {
        std::ofstream(chat::LocalHistoryFileName(fields), std::ios::binary | std::ios::trunc)
            << text;
        RunNow(chat.RefreshSteps());
    }

    std::string Say(const std::string& text)
    {
        fields.Edit = text;
        return Run(&chat::Chat::SendSteps);
    }

    chat::MainFields fields;
    settings::Settings settings;
    chat::Chat chat;
};

// The session markers as they come out with the fixed clock.
inline std::string StartMarker(const std::string& name)
{
    return chat::SessionStartMarker(name, {"12:00:00", "15.12.2026"});
}
inline std::string EndMarker(const std::string& name)
{
    return chat::SessionEndMarker(name, {"12:00:00", "15.12.2026"});
}
inline std::string ClearedBy(const std::string& name)
{
    return chat::ClearMarker(name, {"12:00:00", "15.12.2026"});
}
