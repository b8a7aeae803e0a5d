// Several processes send into one history file at once while others refresh it. Every line must
// end up in the file exactly once, each sender's lines in the order sent, with no failure
// reported: the exclusive lock and the in-place append make concurrent sends safe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "TempDir.h"

extern char** environ;

namespace {

pid_t Start(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The senders' progress lines are for the crash tests; here they would only be noise.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    return pid;
}

int ExitCode(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Run against another folder (a network share) by setting KORVEL_STRESS_FOLDER.
TEST(ManyWriters, EveryLineArrivesOnceAndInOrder)
{
    TempDir local;
    const char* elsewhere = std::getenv("KORVEL_STRESS_FOLDER");
    const std::string folder = elsewhere ? std::string(elsewhere) + "/" : local.Slash();
    // An empty history to begin with: a refresh before the first send would find no file.
    std::ofstream(folder + "QLX_file.txt", std::ios::binary | std::ios::trunc);

    constexpr int kSenders = 4;
    constexpr int kLines = 300;
    std::vector<pid_t> processes;
    for (int s = 0; s < kSenders; ++s)
        processes.push_back(Start({HISTORY_WRITER, folder, "s" + std::to_string(s),
                                   std::to_string(kLines), "send"}));
    for (int r = 0; r < 2; ++r)
        processes.push_back(Start({HISTORY_WRITER, folder, "r", "400", "refresh"}));
    int failedProcesses = 0;
    for (pid_t pid : processes) failedProcesses += ExitCode(pid) != 0;
    EXPECT_EQ(failedProcesses, 0);

    std::ifstream in(folder + "QLX_file.txt", std::ios::binary);
    std::map<std::string, std::vector<int>> linesBySender;
    std::string line;
    int total = 0;
    while (std::getline(in, line)) {
        ASSERT_TRUE(!line.empty() && line.back() == '\r') << "a torn line: " << line;
        line.pop_back();
        const auto colon = line.find(":  ");
        ASSERT_NE(colon, std::string::npos) << line;
        linesBySender[line.substr(0, colon)].push_back(std::stoi(line.substr(colon + 3)));
        ++total;
    }
    EXPECT_EQ(total, kSenders * kLines);
    for (int s = 0; s < kSenders; ++s) {
        const std::vector<int>& got = linesBySender["s" + std::to_string(s)];
        std::vector<int> expected(kLines);
        for (int i = 0; i < kLines; ++i) expected[i] = i;
        EXPECT_EQ(got, expected) << "sender s" << s;
    }
    if (elsewhere) std::remove((folder + "QLX_file.txt").c_str());
}
