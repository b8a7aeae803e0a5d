// The history and settings files on Windows: the stated sharing modes together with the byte-range
// lock the Linux build takes, the failures Windows reports in the stated messages, and names in
// any script.
#include "chat/Chat.h"
#include "platform/CodePage.h"
#include "platform/ErrorCodes.h"
#include "platform/FileFailures.h"
#include "platform/FilePaths.h"
#include "platform/LockedFile.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemErrorText.h"
#include "settings/Settings.h"

#include "support/FailureOf.h"
#include "support/RunNow.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using platform::LockedFile;

namespace {

constexpr auto kShortWait = 20ms;
constexpr std::uint64_t kWholeFile = std::uint64_t{1} << 62;

std::wstring Wide(const std::string& utf8)
{
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                              static_cast<int>(wide.size()))));
    return wide;
}

// Another program's open of the file, with the access and sharing it asks for; it may lock a
// range the way the Linux build's locks lie, [0, 2^62).
class OtherProgram {
public:
    OtherProgram(const std::string& path, DWORD access, DWORD sharing)
        : handle_(::CreateFileW(Wide(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)),
          error_(::GetLastError())
    {
    }
    ~OtherProgram()
    {
        if (Opened()) ::CloseHandle(handle_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD OpenError() const { return Opened() ? 0 : error_; }
    bool Lock(bool exclusive, std::uint64_t offset, std::uint64_t length)
    {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        return ::LockFileEx(handle_, flags, 0, static_cast<DWORD>(length),
                            static_cast<DWORD>(length >> 32), &at);
    }

private:
    HANDLE handle_;
    DWORD error_;
};

enum class Use { Read, Write };

LockedFile Open(Use use, const std::string& path, std::chrono::milliseconds wait = kShortWait)
{
    return use == Use::Read ? LockedFile::OpenForRead(path, wait)
                            : LockedFile::OpenForWrite(path, wait);
}

class Win32FilesTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("QLX_file.txt");
    void SetUp() override { dir.Write("QLX_file.txt", "history"); }
};

TEST_F(Win32FilesTest, AReadLetsOthersReadAndAWriteLetsNobodyIn)
{
    const struct {
        Use held;
        DWORD otherAccess;
        bool otherOpens;
    } cases[] = {
        {Use::Read, GENERIC_READ, true},
        {Use::Read, GENERIC_WRITE, false},
        {Use::Write, GENERIC_READ, false},
        {Use::Write, GENERIC_WRITE, false},
    };
    for (const auto& c : cases) {
        const LockedFile held = Open(c.held, path);
        const OtherProgram other(path, c.otherAccess, FILE_SHARE_READ | FILE_SHARE_WRITE);
        const DWORD expected = c.otherOpens ? 0 : ERROR_SHARING_VIOLATION;
        EXPECT_EQ(other.OpenError(), expected)
            << (c.held == Use::Read ? "read" : "write") << " held, other wants "
            << (c.otherAccess == GENERIC_READ ? "read" : "write");
    }
    const OtherProgram after(path, GENERIC_WRITE, 0);
    EXPECT_TRUE(after.Opened()) << "the sharing mode outlived its holder";
}

TEST_F(Win32FilesTest, ReadersGoTogetherAndWritesExcludeEveryone)
{
    const struct {
        Use held, wanted;
        int error;
    } cases[] = {
        {Use::Read, Use::Read, 0},
        {Use::Read, Use::Write, platform::kErrorInUse},
        {Use::Write, Use::Read, platform::kErrorInUse},
        {Use::Write, Use::Write, platform::kErrorInUse},
    };
    for (const auto& c : cases) {
        std::optional<LockedFile> held = Open(c.held, path);
        EXPECT_EQ(ErrorOf([&] { Open(c.wanted, path); }), c.error);
        held.reset();
        EXPECT_EQ(ErrorOf([&] { Open(Use::Write, path); }), 0);
    }
}

// What a Linux instance's lock looks like from here (Wine and Samba hand the two to each other):
// a range lock only, the file open with sharing. A tick takes no lock: its open passes, and only
// the read of a range a writer holds may be refused, as busy (Windows refuses it; Wine reads
// through range locks, as a FUSE client on Linux does, and the next tick completes the line).
TEST_F(Win32FilesTest, ARangeLockedElsewhereKeepsOutWhatItExcludes)
{
    const struct {
        bool exclusive;
        int readError;
    } cases[] = {
        {true, platform::kErrorBusy},  // a writer
        {false, 0},                    // a reader
    };
    for (const auto& c : cases) {
        OtherProgram other(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(other.Opened());
        ASSERT_TRUE(other.Lock(c.exclusive, 0, kWholeFile));
        EXPECT_EQ(ErrorOf([&] { Open(Use::Read, path); }), c.readError) << c.exclusive;
        std::optional<LockedFile> tick;
        EXPECT_EQ(ErrorOf([&] { tick.emplace(LockedFile::OpenForTick(path)); }), 0);
        ASSERT_TRUE(tick.has_value());
        std::string text;
        const int tickError = ErrorOf([&] { tick->ReadAll(text); });
        if (tickError != 0)
            EXPECT_TRUE(c.exclusive && platform::HeldElsewhere(tickError));
        else
            EXPECT_EQ(text, "history");
    }
}

// A Windows writer's open shares nothing: a tick meets it as busy at once, and a tick's open, which
// shares reading only, keeps a writer out for as long as it reads.
TEST_F(Win32FilesTest, ATickAndAWriterMeetByTheirSharingModes)
{
    {
        const LockedFile writer = LockedFile::OpenForWrite(path);
        const int error = ErrorOf([&] { LockedFile::OpenForTick(path); });
        EXPECT_EQ(error, platform::kErrorInUse);
        EXPECT_TRUE(platform::HeldElsewhere(error));
        EXPECT_TRUE(platform::CannotOpenFile(path, error).Busy()) << "a send tries again";
    }
    const LockedFile tick = LockedFile::OpenForTick(path);
    EXPECT_EQ(ErrorOf([&] { Open(Use::Write, path); }), platform::kErrorInUse);
    EXPECT_EQ(ErrorOf([&] { Open(Use::Read, path); }), 0);
}

TEST_F(Win32FilesTest, AppendsAtTheEndAndReplacesWhole)
{
    {
        const LockedFile file = LockedFile::OpenForWrite(path);
        std::string text;
        file.ReadAll(text);
        EXPECT_EQ(text, "history");
        file.Append("\r\nline");
    }
    EXPECT_EQ(dir.Read("QLX_file.txt"), "history\r\nline");
    LockedFile::OpenForWrite(path).Replace(path, "new");
    EXPECT_EQ(dir.Read("QLX_file.txt"), "new");
    LockedFile::OpenForWrite(path).Replace(path, "");
    EXPECT_EQ(dir.Read("QLX_file.txt"), "");
    LockedFile::OpenForWrite(dir.File("created.txt")).Append("first");
    EXPECT_EQ(dir.Read("created.txt"), "first");
}

// Everything Linux refuses, Windows refuses too, in the stated messages with Windows' own reason.
TEST_F(Win32FilesTest, WhatWindowsRefusesIsReportedInTheStatedMessages)
{
    using platform::FileStep;
    const struct {
        std::string name;
        FileStep step;
        DWORD error;
    } cases[] = {
        {dir.File("missing.txt"), FileStep::Open, ERROR_FILE_NOT_FOUND},
        {dir.Slash() + "no/such/QLX_file.txt", FileStep::Create, ERROR_PATH_NOT_FOUND},
        {dir.Slash(), FileStep::Open, ERROR_ACCESS_DENIED},
        {dir.Slash(), FileStep::Create, ERROR_ACCESS_DENIED},
        {"NUL", FileStep::Open, ERROR_INVALID_PARAMETER},
        {"NUL", FileStep::Create, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        const std::string message = FailureOf([&] {
            platform::AsFileStep(c.step, c.name, [&] {
                Open(c.step == FileStep::Open ? Use::Read : Use::Write, c.name);
            });
        });
        const std::string what =
            c.step == FileStep::Open ? "Cannot open file" : "Cannot create file";
        EXPECT_EQ(message, what + " \"" + platform::AbsolutePath(c.name) + "\". " +
                               platform::SystemErrorText(static_cast<int>(c.error)))
            << c.name;
    }
    // A name longer than a file system takes.
    const std::string tooLong = dir.File(std::string(MAX_PATH, 'a'));
    EXPECT_NE(ErrorOf([&] { Open(Use::Write, tooLong); }), 0);
}

TEST_F(Win32FilesTest, TheMessageNamesTheFullPathWithBackslashes)
{
    EXPECT_EQ(platform::AbsolutePath("C:/TEMP/QLX_file.txt"), "C:\\TEMP\\QLX_file.txt");
    EXPECT_EQ(platform::MapToLocalPath("\\\\COMP/C:/"), "\\\\COMP/C:/");  // as typed
    EXPECT_EQ(platform::MapToLocalPath("X:/\xD7\xE0\xF2/"), "X:/Чат/");
}

// A folder named in a script the ANSI code page lacks (Greek beside Cyrillic here): the history
// and the settings are written and read there.
TEST_F(Win32FilesTest, FoldersNamedInAnyScriptAreReached)
{
    const std::string folder = dir.Slash() + "Ελληνικά Чат\\";
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr));

    settings::Settings settings(folder, folder + "config\\");
    settings.SaveSettings("X:/", "\xC8\xE2\xE0\xED", "250");  // "Иван"
    std::string loadedPath, name, period;
    ASSERT_TRUE(settings.LoadSettings(loadedPath, name, period));
    EXPECT_EQ(name, "\xC8\xE2\xE0\xED");

    chat::MainFields fields;
    fields.typedPath = folder;
    fields.Path = platform::Utf8ToCp1251(folder);
    fields.Name = "\xC8\xE2\xE0\xED";
    fields.Edit = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет"
    chat::Chat chat(fields, settings, [] { return chat::Stamp{"9:05:07", "05.03.2024"}; });
    RunNow(chat.SendSteps());

    WIN32_FIND_DATAW found = {};
    const HANDLE search = ::FindFirstFileW(Wide(folder + "QLX_file.txt").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    ::FindClose(search);
    const LockedFile file = LockedFile::OpenForRead(folder + "QLX_file.txt");
    std::string bytes;
    file.ReadAll(bytes);
    EXPECT_EQ(bytes, "\xC8\xE2\xE0\xED:  \xCF\xF0\xE8\xE2\xE5\xF2\r\n");
}

TEST(Win32ProgramFolder, IsWhereTheExecutableLiesAndHoldsTheSettings)
{
    const std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(platform::ProgramFileName(), "win32_tests.exe");
    EXPECT_TRUE(platform::IsRegularFile(folder + platform::ProgramFileName()));
    EXPECT_FALSE(platform::IsRegularFile(folder));
    EXPECT_TRUE(platform::CanWriteIn(folder));
    EXPECT_FALSE(platform::CanWriteIn(folder + "no such folder\\"));
    EXPECT_EQ(settings::Settings::ForThisProgram().FileName(), folder + "QLX_Settings.dat");

    // Where the program's folder cannot be written: the user's application-data folder.
    const std::string appData = platform::UserConfigFolder();
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(appData.back(), '\\');
    EXPECT_TRUE(platform::CanWriteIn(appData));
    const settings::Settings installed(folder + "no such folder\\", appData + "korvel\\");
    EXPECT_EQ(installed.FileName(), appData + "korvel\\QLX_Settings.dat");
}

}  // namespace
