#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/Child.h"
#include "support/FailureOf.h"
#include "support/TempDir.h"
#include "chat/FieldSettings.h"
#include "platform/CodePage.h"
#include "settings/Settings.h"

namespace {

class SettingsTest : public testing::Test {
protected:
    // Loads whatever the program folder holds; returns the failure, "first run", or "".
    std::string Load()
    {
        bool found = true;
        const std::string failure =
            FailureOf([&] { found = chat::LoadFieldSettings(settings, fields); });
        return found ? failure : "first run";
    }
    std::string Save()
    {
        return FailureOf([&] { chat::SaveFieldSettings(settings, fields); });
    }

    TempDir program;
    TempDir config;
    settings::Settings settings{program.Slash(), config.Slash() + "korvel/"};
    chat::MainFields fields;
};

std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(SettingsTest, LoadsWhatTheFileHolds)
{
    struct Row {
        std::string file;
        std::string failure, path, name, edit1;
    };
    const Row rows[] = {
        {"X:/TEMP/\r\nOlga\r\n500\r\n", "", "X:/TEMP/", "Olga", "500"},
        {"X:/TEMP/\nOlga\n500\n", "", "X:/TEMP/", "Olga", "500"},  // LF only
        {"X:/TEMP/\rOlga\r500", "", "X:/TEMP/", "Olga", "500"},    // CR only, no end
        {"a\r\nb\r\nc\r\nfourth\r\n", "", "a", "b", "c"},          // a fourth is ignored
        {"D:/  \r\n\r\nabc\r\n", "", "D:/  ", "", "abc"},          // blanks kept, empty name
        {"", "List index out of bounds (0)", "C:/", "Gurvo", "250"},
        {"only\r\n", "List index out of bounds (1)", "only", "Gurvo", "250"},
        {"a\r\nb", "List index out of bounds (2)", "a", "b", "250"},
        {std::string("a\r\nb\0c\r\nd\r\n", 10), "List index out of bounds (2)", "a", "b", "250"},
    };
    for (const Row& row : rows) {
        fields = {};
        program.Write("QLX_Settings.dat", row.file);
        EXPECT_EQ(Load(), row.failure) << testing::PrintToString(row.file);
        EXPECT_EQ(fields.Path, row.path);
        EXPECT_EQ(fields.Name, row.name);
        EXPECT_EQ(fields.Edit1, row.edit1);
    }
}

TEST_F(SettingsTest, NoFileMeansAFirstRunWithTheDefaults)
{
    EXPECT_EQ(Load(), "first run");
    std::filesystem::create_directory(program.File("QLX_Settings.dat"));  // a folder is no file
    EXPECT_EQ(Load(), "first run");
    EXPECT_EQ(fields.Path, "C:/");
    EXPECT_EQ(fields.Name, "Gurvo");
    EXPECT_EQ(fields.Edit1, "250");
}

TEST_F(SettingsTest, SavesThreeLinesAsTheyStand)
{
    program.Write("QLX_Settings.dat", "a\r\nb\r\nc\r\nfourth\r\n");
    fields.Path = "\\\\COMP/C:/ ";
    fields.Name = "";
    fields.Edit1 = "not a number";
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(program.Read("QLX_Settings.dat"), "\\\\COMP/C:/ \r\n\r\nnot a number\r\n");
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(fields.Name, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.Path()), {}), 1)
        << "a side file was left behind";
}

TEST_F(SettingsTest, RussianTextSurvivesAsWindows1251)
{
    fields.Name = platform::Utf8ToCp1251("Ольга");
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(program.Read("QLX_Settings.dat"), "C:/\r\n\xCE\xEB\xFC\xE3\xE0\r\n250\r\n");
}

// The side file is written, but cannot take the settings file's place: a folder stands there.
// (A failed write keeping the old file is the side file's own test.)
TEST_F(SettingsTest, AFailedSaveReportsAndLeavesNothingBehind)
{
    std::filesystem::create_directories(program.File("QLX_Settings.dat/inside"));
    EXPECT_EQ(Save(),
              "Cannot create file \"" + program.File("QLX_Settings.dat") + "\". Is a directory");
    EXPECT_TRUE(std::filesystem::exists(program.File("QLX_Settings.dat/inside")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.Path()), {}), 1)
        << "a side file was left behind";
}

// A settings file that is a link (to one kept elsewhere, an installed copy's) stays a link: the
// file it names gets the settings, its side file beside it. A link to a folder that does not
// exist says so with the name of the file it could not create.
TEST_F(SettingsTest, SavingThroughALinkWritesTheFileItNamesAndKeepsTheLink)
{
    TempDir elsewhere;
    const std::string link = program.File("QLX_Settings.dat");
    const std::string target = elsewhere.File("kept.dat");
    const struct Row {
        const char* what;
        std::string linkTo;   // what QLX_Settings.dat names
        std::string written;  // the file that gets the settings
        std::string failure;
    } rows[] = {
        {"an absolute link", target, target, ""},
        {"a relative link", "QLX_Settings.real", program.File("QLX_Settings.real"), ""},
        {"a link to a link", program.File("second"), target, ""},
        {"a link to a file not made yet", elsewhere.File("new.dat"), elsewhere.File("new.dat"), ""},
        {"a link into a folder that does not exist", elsewhere.File("gone/kept.dat"), "",
         "Cannot create file \"" + elsewhere.File("gone/kept.dat") +
             "\". No such file or directory"},
    };
    std::filesystem::create_symlink(target, program.File("second"));
    fields.Name = "Anna";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(link);
        elsewhere.Write("kept.dat", "old\r\n");
        std::filesystem::create_symlink(row.linkTo, link);

        EXPECT_EQ(Save(), row.failure);
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced";
        EXPECT_EQ(std::filesystem::read_symlink(link), row.linkTo);
        if (!row.written.empty()) {
            EXPECT_EQ(ReadAll(row.written), "C:/\r\nAnna\r\n250\r\n");
        }
        // A link that names nothing is no settings file yet.
        EXPECT_EQ(Load(), row.failure.empty() ? "" : "first run");
        for (const TempDir* folder : {&program, &elsewhere})
            for (const auto& entry : std::filesystem::directory_iterator(folder->Path()))
                EXPECT_FALSE(entry.path().filename().string().find(".new-") != std::string::npos)
                    << "a side file left: " << entry.path();
    }
}

TEST_F(SettingsTest, AFieldWithALineBreakStillSavesThreeLines)
{
    fields.Path = "X:/\r\nTEMP/";
    fields.Name = std::string("Ol\nga\0", 7);
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(program.Read("QLX_Settings.dat"), "X:/ TEMP/\r\nOl ga\r\n250\r\n");
}

// A program folder that cannot be written (an installed program, a copy on a share that
// everyone starts): the user's own file is saved, and loaded once it exists; until then a file
// prepared beside the program is loaded. As another user than root, for whom every folder can
// be written.
TEST_F(SettingsTest, AProgramFolderThatCannotBeWrittenLeavesTheSavingToTheUsersFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "taking another user's ids needs root";
    const struct Row {
        const char* what;
        bool besideProgram;  // a prepared file beside the program
        mode_t itsMode;
        bool usersOwn;       // the user's own file exists
        std::string loaded;  // the name loaded, "first run" for none
        std::string saved;   // what the user's file holds after a save with the name "saved"
    } rows[] = {
        {"nothing yet", false, 0644, false, "first run", "C:/\r\nsaved\r\n250\r\n"},
        {"a prepared file", true, 0644, false, "prepared", "X:/\r\nsaved\r\n500\r\n"},
        {"a prepared file that cannot be read", true, 0600, false, "first run",
         "C:/\r\nsaved\r\n250\r\n"},
        {"the user's own file", false, 0644, true, "own", "Y:/\r\nsaved\r\n750\r\n"},
        {"both", true, 0644, true, "own", "Y:/\r\nsaved\r\n750\r\n"},
    };
    const std::string prepared = "X:/\r\nprepared\r\n500\r\n";
    chmod(program.Path().c_str(), 0755);
    chmod(config.Path().c_str(), 0777);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(config.File("korvel"));
        std::filesystem::remove(program.File("QLX_Settings.dat"));
        if (row.besideProgram) {
            program.Write("QLX_Settings.dat", prepared);
            chmod(program.File("QLX_Settings.dat").c_str(), row.itsMode);
        }
        if (row.usersOwn) {
            std::filesystem::create_directory(config.File("korvel"));
            config.Write("korvel/QLX_Settings.dat", "Y:/\r\nown\r\n750\r\n");
            (void)!chown(config.File("korvel").c_str(), 65534, 65534);
            (void)!chown(config.File("korvel/QLX_Settings.dat").c_str(), 65534, 65534);
        }
        const std::string result = InChild([&] {
            if (!BecomeNobody()) return std::string("cannot drop rights");
            fields = {};
            std::string loaded = Load();
            if (loaded.empty()) loaded = fields.Name;
            fields.Name = "saved";
            return loaded + "|" + Save();
        });
        EXPECT_EQ(result, row.loaded + "|");
        EXPECT_EQ(config.Read("korvel/QLX_Settings.dat"), row.saved);
        if (row.besideProgram) {
            EXPECT_EQ(program.Read("QLX_Settings.dat"), prepared);
        }
    }
}

TEST_F(SettingsTest, AProgramFolderThatCanBeWrittenKeepsTheFileBesideTheProgram)
{
    std::filesystem::create_directory(config.File("korvel"));
    config.Write("korvel/QLX_Settings.dat", "Y:/\r\nown\r\n750\r\n");
    EXPECT_EQ(Load(), "first run");  // the user's file is not looked at
    program.Write("QLX_Settings.dat", "X:/\r\nbeside\r\n500\r\n");
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(fields.Name, "beside");
    EXPECT_EQ(settings.FileName(), program.File("QLX_Settings.dat"));
}

// Two instances started from one program folder (a copy on a network drive that everyone starts)
// save at the same moment, again and again: no save fails, and whoever reads the file at any
// moment finds one whole save of one of them. The last writer wins.
TEST_F(SettingsTest, TwoProcessesSavingAtOnceNeverFailAndNeverMix)
{
    constexpr int kSaves = 2000;
    const auto savedBy = [](const std::string& name) {
        return "X:/" + name + "/\r\n" + name + "\r\n250\r\n";
    };
    program.Write("QLX_Settings.dat", savedBy("Anna"));

    Pipe start;
    const auto saver = [&](const std::string& name) {
        return [&, name] {
            fields.Path = "X:/" + name + "/";
            fields.Name = name;
            start.Wait();
            int failures = 0;
            for (int i = 0; i < kSaves; ++i) failures += Save().empty() ? 0 : 1;
            return std::min(failures, 100);
        };
    };
    ChildProcess anna(saver("Anna"));
    ChildProcess boris(saver("Boris"));

    std::atomic<bool> saving = true;
    std::string mixed;
    std::thread reader([&] {
        while (saving && mixed.empty()) {
            const std::string text = program.Read("QLX_Settings.dat");
            if (text != savedBy("Anna") && text != savedBy("Boris")) mixed = text;
        }
    });
    start.Post();
    start.Post();
    const int annasFailures = anna.Join();
    const int borissFailures = boris.Join();
    saving = false;
    reader.join();

    EXPECT_EQ(annasFailures, 0);
    EXPECT_EQ(borissFailures, 0);
    EXPECT_EQ(mixed, "") << "a reader found neither writer's whole file";
    const std::string last = program.Read("QLX_Settings.dat");
    EXPECT_TRUE(last == savedBy("Anna") || last == savedBy("Boris")) << last;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.Path()), {}), 1)
        << "a side file was left behind";
}
