#pragma once
// The window's fields that the settings file keeps, in the file's order: the history folder
// (Path), the user's name (Name) and the refresh period (Edit1). See settings/Settings.h for
// what loading and saving report.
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

} // namespace chat
