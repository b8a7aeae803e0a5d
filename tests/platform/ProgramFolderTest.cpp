/*
 * Checks where the program finds its own folder and the user's configuration folder, and whether
 * it can tell that a folder accepts new files. Expected values come from the system itself where
 * they depend on the machine: /proc/self/exe for the executable and the user database for the home
 * folder. The environment is set per case, and the check under another user's ids runs in a child
 * process.
 */
#include "platform/ProgramFolder.h"

#include "support/Child.h"
#include "ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

TEST(ProgramFolder, NamesThisTestsExecutable)
{
    const std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // This is the name the test executable is built under, so renaming it means changing this line
    // too.
    EXPECT_EQ(platform::ProgramFileName(), "platform_tests");
    // Compares the files themselves rather than their spelling, so a link on the way to the folder
    // does no harm.
    EXPECT_TRUE(
        std::filesystem::equivalent(folder + platform::ProgramFileName(), "/proc/self/exe"));
}

// The result ends in exactly one slash whether or not the variable had one, and an empty
// XDG_CONFIG_HOME counts as unset.
TEST(UserConfigFolder, FollowsXdgThenHome)
{
    const struct {
        std::optional<std::string> xdg, home;
        std::string folder;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/"},
        {"/cfg/", "/home/u", "/cfg/"},
        {std::nullopt, "/home/u", "/home/u/.config/"},
        {"", "/home/u/", "/home/u/.config/"},
        {"relative/cfg", "/home/u", "/home/u/.config/"},  // not absolute, so not valid
    };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.Set("XDG_CONFIG_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(platform::UserConfigFolder(), c.folder) << c.xdg.value_or("(unset)");
    }
}

TEST(UserConfigFolder, FallsBackToTheUserDatabaseWithoutHome)
{
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] == '\0')
        GTEST_SKIP() << "this user has no home folder in the user database";
    // Copied because getpwuid returns storage that a later call may overwrite.
    std::string home = user->pw_dir;
    if (home.back() != '/') home += '/';
    ScopedEnv env;
    // This one has to go as well, since it would win over any home folder.
    env.Set("XDG_CONFIG_HOME", std::nullopt);
    env.Set("HOME", std::nullopt);
    EXPECT_EQ(platform::UserConfigFolder(), home + ".config/");
}

TEST(CanWriteIn, TellsWhetherAFileCouldBeCreated)
{
    TempDir dir;
    dir.Write("file.txt", "");
    EXPECT_TRUE(platform::CanWriteIn(dir.Slash()));
    EXPECT_TRUE(platform::CanWriteIn(dir.Path().string()));
    EXPECT_FALSE(platform::CanWriteIn(dir.File("missing")));
    EXPECT_FALSE(platform::CanWriteIn(dir.File("file.txt")));

    // Root passes the mode bits, so another user asks for it.
    if (geteuid() != 0) GTEST_SKIP() << "taking another user's ids needs root";
    std::filesystem::create_directory(dir.File("open"));
    // Others may pass through this folder to reach "open" but may not create files in it.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(dir.File("open"), std::filesystem::perms::all);
    // A change of user holds for the whole process, so a child makes it. The answers add up as
    // bits, 1 for the outer folder and 2 for "open", so 0 + 2 = 2 is right, and 100 lies outside
    // any sum.
    const int answers = RunInChild([&] {
        if (!BecomeNobody()) return 100;
        return (platform::CanWriteIn(dir.Slash()) ? 1 : 0) +
               (platform::CanWriteIn(dir.File("open")) ? 2 : 0);
    });
    EXPECT_EQ(answers, 2) << "1: may write in a root's folder; 0: may not write in an open one";
}

}  // namespace
