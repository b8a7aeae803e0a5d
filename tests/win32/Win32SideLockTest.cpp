// The side lock on Windows: the same folder and holder file as on Linux, made with Windows' calls;
// its holder's process asked through OpenProcess and GetProcessTimes, its computer by the
// installation's MachineGuid and the moment it booted.
#include "platform/ErrorCodes.h"
#include "platform/LockHolder.h"
#include "platform/SideLock.h"

#include "support/SideLockFixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::LockHolder;
using platform::SideLock;

namespace {

constexpr auto kNeverStale = std::chrono::milliseconds(std::chrono::hours(1));
constexpr auto kShortWait = 50ms;

// A process of this computer that has ended: this test program, asked only for its list of tests.
LockHolder EndedProcess()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    LockHolder holder = platform::ThisProcessHolder();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process))
        return holder;
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    ::GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    holder.process = process.dwProcessId;
    holder.started =
        (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return holder;
}

using Win32SideLockTest = SideLockFixture;

TEST_F(Win32SideLockTest, NamesItsHolderAndGoesWithIt)
{
    {
        const SideLock held = SideLock::Take(path, kShortWait);
        const std::optional<LockHolder> holder = platform::ParseLockFile(LockText());
        ASSERT_TRUE(holder.has_value()) << LockText();
        EXPECT_EQ(holder->process, static_cast<long long>(::GetCurrentProcessId()));
        EXPECT_FALSE(holder->computer.empty());
        EXPECT_FALSE(holder->boot.empty());
        EXPECT_NE(holder->started, 0u);
        EXPECT_EQ(TakeError(kShortWait, kNeverStale), platform::kErrorBusy);
    }
    EXPECT_FALSE(std::filesystem::exists(lock));
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path()),
              std::filesystem::directory_iterator());
    // A lock that cannot be made is reported as what it is, at once, not as a busy file.
    EXPECT_EQ(ErrorOf([&] { SideLock::Take(dir.File("gone\\QLX_file.txt"), 30s); }),
              ERROR_PATH_NOT_FOUND);
}

// Who the file names decides: a process of this computer that is gone is taken over at once;
// another computer's holder holds however old the lock, until it stood unchanged for the bound.
TEST_F(Win32SideLockTest, WhoHoldsTheLockDecides)
{
    const LockHolder me = platform::ThisProcessHolder();
    LockHolder reused = me;
    reused.started = me.started + 1;
    LockHolder elsewhere = me;
    elsewhere.boot = "another boot";
    const struct {
        const char* what;
        LockHolder holder;
        int error;
    } rows[] = {
        {"this process, a taking it no longer holds", me, 0},
        {"a process that ended", EndedProcess(), 0},
        {"its id, given to a new process since", reused, 0},
        {"another computer", elsewhere, platform::kErrorBusy},
    };
    for (const auto& row : rows) {
        WriteLock(platform::LockFileText(row.holder));
        EXPECT_EQ(TakeError(kShortWait, kNeverStale), row.error) << row.what;
        std::filesystem::remove_all(lock);
    }
    for (const std::string& text : {platform::LockFileText(elsewhere), std::string("garbage")}) {
        WriteLock(text);
        EXPECT_EQ(TakeError(kShortWait, kNeverStale), platform::kErrorBusy) << text;
        EXPECT_EQ(TakeError(30s, 100ms), 0) << text;
        EXPECT_FALSE(std::filesystem::exists(lock)) << text;
    }
}

}  // namespace
