#pragma once
// The settings file: the history folder, the user's name and the refresh period, three lines of
// Windows-1251 text each ending in CR LF, kept beside the executable as "QLX_Settings.dat".
// When the program's folder cannot be written (an installed program, a copy on a share that
// everyone starts), the user's own file in the configuration folder, under "korvel/", with the
// same name and content, takes its place: the settings are saved there, and loaded from there
// once it exists; until then a file beside the program, prepared by whoever set the copy up, is
// loaded when it can be read.
//
// The file is written to a side file and renamed into place, so a failed save leaves the old
// settings whole.
#include <optional>
#include <string>
#include <vector>

namespace settings {

class Settings {
public:
    // The program's folder, with its trailing separator, and the configuration folder used when
    // the program's folder cannot be written. UTF-8.
    Settings(std::string programDir, std::string configDir);
    // The running executable's folder and the user's configuration folder.
    static Settings ForThisProgram();

    const std::string& ProgramDir() const { return programDir_; }
    // Where the settings file is written. UTF-8.
    std::string FileName() const;
    // Where it is read from: empty when there is none to read. UTF-8.
    std::string FileToLoad() const;

    void CreateList() { SettingsList.emplace(); }
    void FreeList() { SettingsList.reset(); }

    // Sets the history folder, the user's name and the refresh period (the window's fields, as
    // typed) from the file's lines. Returns false, touching nothing, when there is no file to
    // load (a folder does not count): the caller shows the first-run message.
    // Fails with "Cannot open file ..." (also, "File too large", for a file longer than three
    // lines of the longest fields can be) or "List index out of bounds (n)" after setting those
    // that the file has lines for.
    bool LoadSettings(std::string& folder, std::string& userName, std::string& period);
    // Whether the last LoadSettings found a settings file that it could not read (its open or its
    // read failed, or it was refused as too large): the fields are then not the file's, and
    // saving them would put defaults nobody chose over it.
    bool FileUnread() const { return unread_; }
    // Writes the three, each as one line (platform::OneLine), so that no text can shift the
    // lines. Fails with "Cannot create file ..." or "Stream write error"; the old file is then
    // unchanged. A settings file that is a symbolic link stays one: the file it names is written
    // (its side file beside it), and a failure names that file.
    void SaveSettings(const std::string& folder, const std::string& userName,
                      const std::string& period);

    // The program-wide list of lines the settings go through; exists from start-up to the end
    // of a session.
    std::optional<std::vector<std::string>> SettingsList;

private:
    std::string programDir_;
    std::string configDir_;
    bool unread_ = false;
};

}  // namespace settings
