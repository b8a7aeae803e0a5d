#pragma once
// The settings file read and written off the window's thread, where the file worker cannot be
// used: at start-up, before the window exists, and when the close has given up on a worker that
// hangs. The program's folder or the user's configuration folder may lie on a share that does not
// answer, so each runs on a thread of its own that is never waited for longer than the caller
// says; one that does not end in time is left to end on its own, with copies of its own.
#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "chat/FieldSettings.h"
#include "chat/MainFields.h"
#include "settings/Settings.h"

namespace ui {

// Loads the settings into a copy of `defaults`; nullopt when the load has not ended within `wait`.
std::optional<chat::LoadedSettings> LoadSettingsWithin(const settings::Settings& settings,
                                                       const chat::MainFields& defaults,
                                                       std::chrono::milliseconds wait);

// Starts saving the typed fields' settings; the future tells the failure's message, or none.
std::future<std::optional<std::string>> SaveSettingsAside(const settings::Settings& settings,
                                                          const chat::MainFields& typed);

}  // namespace ui
