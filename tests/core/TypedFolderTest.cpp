// A history folder typed with letters Windows-1251 lacks is used, and reported, as typed.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"
#include "chat/HistoryFile.h"
#include "chat/TypedFolder.h"
#include "platform/CodePage.h"
#include "platform/Failure.h"

namespace {

// The fields as the window leaves them after the user typed `typed` into the folder field.
chat::MainFields TypedIn(const std::string& typed)
{
    chat::MainFields fields;
    fields.Path = platform::Utf8ToCp1251(typed);
    fields.typedPath = typed;
    return fields;
}

TEST(TypedFolder, IsUsedWhileItStandsForThePath)
{
    const struct {
        std::string path;       // Windows-1251
        std::string typedPath;  // UTF-8
        std::string used;       // UTF-8
    } cases[] = {
        {"X:/TEMP/", "", "X:/TEMP/"},
        {"X:/TEMP/", "X:/TEMP/", "X:/TEMP/"},
        {"/media/j?rgen/chat/", "/media/jürgen/chat/", "/media/jürgen/chat/"},
        {"\xCF\xE0\xEF\xEA\xE0/", "Папка/", "Папка/"},
        // Path set otherwise (loaded from the settings file): an older typing no longer counts.
        {"/media/j?rgen/chat/", "/media/other/", "/media/j?rgen/chat/"},
        {"D:/", "/media/jürgen/", "D:/"},
    };
    for (const auto& c : cases) {
        chat::MainFields fields;
        fields.Path = c.path;
        fields.typedPath = c.typedPath;
        EXPECT_EQ(chat::TypedFolder(fields), c.used) << c.path << " | " << c.typedPath;
    }
    EXPECT_EQ(chat::LocalHistoryFileName(TypedIn("C:/Jürgen/")), "/mnt/c/Jürgen/QLX_file.txt");
}

TEST(TypedFolder, TheHistoryFileLiesThereAndFailuresNameItSo)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("jürgen/chat"));
    chat::MainFields fields = TypedIn(dir.Slash() + "jürgen/chat/");
    chat::HistoryFile file;
    file.AppendLine(fields, "hi");
    EXPECT_EQ(dir.Read("jürgen/chat/QLX_file.txt"), "hi\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("j?rgen")));

    fields = TypedIn(dir.Slash() + "jürgen/missing/");
    try {
        file.ReadHistory(fields);
        ADD_FAILURE() << "read a missing file";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Cannot open file \"" + dir.Slash() +
                                                   "jürgen/missing/QLX_file.txt\". No such file "
                                                   "or directory");
    }
}

}  // namespace
