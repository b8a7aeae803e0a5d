#pragma once
// The window's fields that the settings file keeps, in the file's order: the history folder
// (Path), the user's name (Name) and the refresh period (Edit1). See settings/Settings.h for
// what loading and saving report.
#include <optional>
#include <string>
#include <vector>

#include "chat/MainFields.h"
#include "settings/Settings.h"

namespace chat {

// False, touching nothing, when there is no settings file to load.
inline bool LoadFieldSettings(settings::Settings& settings, MainFields& fields)
{
    return settings.LoadSettings(fields.Path, fields.Name, fields.Edit1);
}

inline void SaveFieldSettings(settings::Settings& settings, const MainFields& fields)
{
    settings.SaveSettings(fields.Path, fields.Name, fields.Edit1);
}

// What loading the settings left, as a value: a load may run on a thread of its own, on its own
// copies of the settings and the fields, and be waited for only so long.
struct LoadedSettings {
    bool found = false;  // there was a settings file to load
    MainFields fields;   // the fields as the load left them (set as far as the file has lines)
    std::optional<std::vector<std::string>> list;  // the settings list as the load left it
    std::optional<std::string> failure;            // how the load failed
    bool unread = false;  // the file was there but could not be read: not to be saved over
};

LoadedSettings LoadSettingsValue(settings::Settings settings, MainFields fields);

}  // namespace chat
