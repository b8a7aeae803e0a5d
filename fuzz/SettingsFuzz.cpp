// The settings file reader on a file of any bytes: the three fields are the file's first three
// lines as a plain model splits them, or the stated "List index out of bounds (n)" after the
// lines there are. What was loaded saves and loads back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "support/Reference.h"
#include "ScratchFolder.h"
#include "chat/FieldSettings.h"
#include "platform/Failure.h"
#include "settings/Settings.h"

namespace {

std::string Load(settings::Settings& settings, chat::MainFields& fields)
{
    try {
        return chat::LoadFieldSettings(settings, fields) ? "" : "first run";
    } catch (const platform::Failure& failure) {
        return failure.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    settings::Settings settings(ScratchFolder(), ScratchFolder() + "config/");
    WriteWholeFile(settings.FileName(), bytes);

    chat::MainFields fields;
    const chat::MainFields defaults;
    settings.CreateList();
    const std::string failure = Load(settings, fields);

    const std::vector<std::string> lines = reference::SettingsLines(bytes);
    FUZZ_CHECK(settings.SettingsList.has_value() && *settings.SettingsList == lines);
    if (lines.size() < 3)
        FUZZ_CHECK(failure == "List index out of bounds (" + std::to_string(lines.size()) + ")");
    else
        FUZZ_CHECK(failure.empty());
    const std::string* const loaded[] = {&fields.Path, &fields.Name, &fields.Edit1};
    const std::string* const unloaded[] = {&defaults.Path, &defaults.Name, &defaults.Edit1};
    for (std::size_t i = 0; i < 3; ++i)
        FUZZ_CHECK(*loaded[i] == (i < lines.size() ? lines[i] : *unloaded[i]));

    try {
        chat::SaveFieldSettings(settings, fields);
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "a save into a writable folder failed: %s\n", failure.what());
        std::abort();
    }
    FUZZ_CHECK(ReadWholeFile(settings.FileName()) ==
               fields.Path + "\r\n" + fields.Name + "\r\n" + fields.Edit1 + "\r\n");
    chat::MainFields again;
    FUZZ_CHECK(Load(settings, again).empty());
    FUZZ_CHECK(again.Path == fields.Path && again.Name == fields.Name &&
               again.Edit1 == fields.Edit1);
    return 0;
}
