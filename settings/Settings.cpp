#include "settings/Settings.h"

#include "platform/FileFailures.h"
#include "platform/LockedFile.h"
#include "platform/OneLine.h"
#include "platform/ProgramFolder.h"
#include "platform/SideFile.h"

namespace settings {

namespace {

using platform::IsRegularFile;

constexpr const char* kSettingsFileName = "QLX_Settings.dat";

// The most a settings file can need: three lines as long as the window's fields take (32767
// characters, one byte each in Windows-1251), each with its CR LF. A longer file is not one the
// program wrote, and is refused before it is read: a sparse file of gigabytes costs nothing to
// make and would otherwise be read whole at every start.
constexpr std::size_t kSettingsFileLimit = 3 * (32767 + 2);

// Splits at every CR LF, lone CR and lone LF; a break at the very end adds no empty line;
// reading stops at the first NUL byte.
std::vector<std::string> SplitLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

}  // namespace

Settings::Settings(std::string programDir, std::string configDir)
    : programDir_(std::move(programDir)), configDir_(std::move(configDir))
{
}

Settings Settings::ForThisProgram()
{
    return Settings(platform::ProgramFolder(), platform::UserConfigFolder() + "korvel/");
}

std::string Settings::FileName() const
{
    const std::string& folder = platform::CanWriteIn(programDir_) ? programDir_ : configDir_;
    return folder + kSettingsFileName;
}

std::string Settings::FileToLoad() const
{
    const std::string besideProgram = programDir_ + kSettingsFileName;
    if (platform::CanWriteIn(programDir_)) return IsRegularFile(besideProgram) ? besideProgram : "";
    if (const std::string own = configDir_ + kSettingsFileName; IsRegularFile(own)) return own;
    if (IsRegularFile(besideProgram) && platform::CanRead(besideProgram)) return besideProgram;
    return "";
}

bool Settings::LoadSettings(std::string& folder, std::string& userName, std::string& period)
{
    unread_ = false;
    const std::string name = FileToLoad();
    if (name.empty()) return false;

    std::string text;
    unread_ = true;
    platform::AsFileStep(platform::FileStep::Open, name, [&] {
        // A settings file may well be a link to one kept elsewhere (an installed copy's).
        const platform::LockedFile file = platform::LockedFile::OpenForRead(
            name, platform::kLockWait, platform::LastLink::Follow);
        if (file.SizeAtOpen() <= kSettingsFileLimit) file.ReadAll(text, kSettingsFileLimit + 1);
        if (file.SizeAtOpen() > kSettingsFileLimit || text.size() > kSettingsFileLimit)
            throw platform::CannotOpenFile(name, platform::kErrorTooLarge);
    });
    unread_ = false;
    SettingsList = SplitLines(text);

    std::string* const targets[] = {&folder, &userName, &period};
    for (std::size_t i = 0; i < std::size(targets); ++i) {
        if (i >= SettingsList->size())
            throw platform::Failure("List index out of bounds (" + std::to_string(i) + ")");
        *targets[i] = (*SettingsList)[i];
    }
    return true;
}

void Settings::SaveSettings(const std::string& folder, const std::string& userName,
                            const std::string& period)
{
    using platform::OneLine;
    SettingsList = std::vector<std::string>{OneLine(folder), OneLine(userName), OneLine(period)};
    std::string text;
    for (const std::string& line : *SettingsList) text += line + "\r\n";

    const std::string name = FileName();
    // A folder that cannot be made shows as the create failure.
    if (name.compare(0, configDir_.size(), configDir_) == 0) platform::MakeFolders(configDir_);

    using platform::AsFileStep;
    using platform::FileStep;
    // A link is kept: what it names is written, or the settings would stop reaching that file.
    const std::string target =
        AsFileStep(FileStep::Create, name, [&] { return platform::FileBehindLinks(name); });
    // A folder held by another computer for a moment (EBUSY on a network share) is waited for as
    // long as a lock held by another instance is.
    platform::SideFile file = AsFileStep(
        FileStep::Create, target, [&] { return platform::SideFile(target, platform::kLockWait); });
    AsFileStep(FileStep::Write, target, [&] {
        file.Write(text);
        file.Flush();
    });
    AsFileStep(FileStep::Create, target, [&] { file.Commit(); });
}

}  // namespace settings
