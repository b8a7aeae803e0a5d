/*
 * Each function hands a blocking settings call to a detached thread that owns its promise and
 * copies of the arguments, so nothing of the caller's stack is used after the return. The caller
 * keeps only the future, which, coming from a promise and not from std::async, does not block when
 * it is destroyed.
 */
#include "ui/filework/SettingsAside.h"

#include <exception>
#include <thread>

namespace ui {

std::optional<chat::LoadedSettings> LoadSettingsWithin(const settings::Settings& settings,
                                                       const chat::MainFields& defaults,
                                                       std::chrono::milliseconds wait)
{
    std::promise<chat::LoadedSettings> loaded;
    std::future<chat::LoadedSettings> result = loaded.get_future();
    std::thread([settings, defaults, loaded = std::move(loaded)]() mutable {
        loaded.set_value(chat::LoadSettingsValue(settings, defaults));
    }).detach();
    // A result that comes later goes into the state the thread's promise still holds, and is freed
    // with it.
    if (result.wait_for(wait) != std::future_status::ready) return std::nullopt;
    return result.get();
}

std::future<std::optional<std::string>> SaveSettingsAside(const settings::Settings& settings,
                                                          const chat::MainFields& typed)
{
    std::promise<std::optional<std::string>> saved;
    std::future<std::optional<std::string>> result = saved.get_future();
    std::thread([settings, typed, saved = std::move(saved)]() mutable {
        settings::Settings own = settings;
        try {
            chat::SaveFieldSettings(own, typed);
            saved.set_value(std::nullopt);
        } catch (const std::exception& failure) {
            // The text is copied because what() points into the exception, which ends with this
            // handler.
            saved.set_value(std::string(failure.what()));
        }
    }).detach();
    return result;
}

}  // namespace ui
