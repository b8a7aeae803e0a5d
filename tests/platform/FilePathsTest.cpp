/*
 * Pins how typed file names become local paths: one table feeds names in Windows-1251 and compares
 * the UTF-8 result, and a second test checks the step to an absolute path, which works on the text
 * alone.
 */
#include "platform/FilePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A letter before the colon is a drive and is lowered, so "X:/TEMP" becomes "/mnt/x/TEMP", while
// the digit in "1:/" leaves that name as typed. Two leading slashes of either kind lead to /net,
// but three do not.
TEST(MapToLocalPath, FollowsTheMappingTable)
{
    const struct {
        std::string typed;  // Windows-1251
        std::string local;  // UTF-8
    } cases[] = {
        {"C:/QLX_file.txt", "/mnt/c/QLX_file.txt"},
        {"x:\\TEMP\\QLX_file.txt", "/mnt/x/TEMP/QLX_file.txt"},
        {"X:/TEMP/QLX_file.txt", "/mnt/x/TEMP/QLX_file.txt"},
        {"C:QLX_file.txt", "/mnt/c/QLX_file.txt"},
        {"C:", "/mnt/c/"},
        {"\\\\COMP/C:/QLX_file.txt", "/net/COMP/C:/QLX_file.txt"},
        {"//COMP/share/QLX_file.txt", "/net/COMP/share/QLX_file.txt"},
        {"\\\\COMP\\share\\QLX_file.txt", "/net/COMP/share/QLX_file.txt"},
        {"QLX_file.txt", "QLX_file.txt"},
        {"chatQLX_file.txt", "chatQLX_file.txt"},
        {"/home/user/QLX_file.txt", "/home/user/QLX_file.txt"},
        {"../up/QLX_file.txt", "../up/QLX_file.txt"},
        {"1:/QLX_file.txt", "1:/QLX_file.txt"},
        {"///QLX_file.txt", "///QLX_file.txt"},
        {"\xCF\xE0\xEF\xEA\xE0/QLX_file.txt", "Папка/QLX_file.txt"},
        {"D:\\\xCF\xE0\xEF\xEA\xE0\\QLX_file.txt", "/mnt/d/Папка/QLX_file.txt"},
        {"\\\\\xD1\xE5\xF0\xE2\xE5\xF0/\xCE\xE1\xF9\xE0\xFF/", "/net/Сервер/Общая/"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::MapToLocalPath(c.typed), c.local) << c.typed;
}

TEST(AbsolutePath, ResolvesAgainstTheCurrentFolderAndFoldsDots)
{
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(platform::AbsolutePath("QLX_file.txt"), here + "/QLX_file.txt");
    // The "." goes, and ".." takes TEMP with it.
    EXPECT_EQ(platform::AbsolutePath("/mnt/c/./TEMP/../QLX_file.txt"), "/mnt/c/QLX_file.txt");
    EXPECT_EQ(platform::AbsolutePath("/net/COMP/C:/QLX_file.txt"), "/net/COMP/C:/QLX_file.txt");
    // nothing is looked up: a path that does not exist is shown as well
    EXPECT_EQ(platform::AbsolutePath("/no/such/../folder/x"), "/no/folder/x");
}

}  // namespace
