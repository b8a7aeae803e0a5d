// Each fault of the test file system (tests/faultfs) strikes each chat operation of a window whose
// history folder and program folder both lie on the mount: what a network client reports when
// the server is full, over quota, refuses a write late, holds the file for another computer, runs
// no lock service, or moves few bytes at a time.
//
// Whatever the fault, the operation either succeeds whole or reports the stated message once;
// the typed text survives a failed send; the history file holds exactly what it held before a
// failure (so every earlier line, no NUL byte and no torn line) or exactly what the operation
// adds after a success; the window shows what it showed, or the file; the settings are saved
// when the operation gets that far; and once the fault is gone the same operation succeeds by
// itself. One row per fault, one per operation, every pair a test.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "support/FailureOf.h"
#include "faultfs/FaultFs.h"
#include "support/Files.h"
#include "support/Participant.h"
#include "chat/FieldSettings.h"

namespace {

using chat::Chat;
using faultfs::FaultOp;

// What an operation that makes the faulted call comes to.
enum class Outcome {
    Succeeds,    // the fault is waited out or worked around; every byte arrives
    Warns,       // succeeds, and the user is told once a session that lines may be lost
    Busy,        // the file stays held longer than the wait: the open's stated failure
    WriteFails,  // "Stream write error", and the file as it was
};

struct Fault {
    const char* name;
    FaultOp op;
    int error;      // 0: each call moves at most `bytes` bytes
    int lastingMs;  // 0: until cleared
    std::size_t bytes;
    Outcome outcome;
};

// Another computer holds the file for a moment well within the 400 ms that an open waits for it,
// or for far longer (the fault is cleared long before it would end).
constexpr int kHeldBriefly = 100;
constexpr int kHeldLong = 30000;

const Fault kFaults[] = {
    {"OpenBusyBriefly", FaultOp::Open, EBUSY, kHeldBriefly, 0, Outcome::Succeeds},
    {"OpenBusyLong", FaultOp::Open, EBUSY, kHeldLong, 0, Outcome::Busy},
    {"WriteNoSpace", FaultOp::Write, ENOSPC, 0, 0, Outcome::WriteFails},
    {"WriteOverQuota", FaultOp::Write, EDQUOT, 0, 0, Outcome::WriteFails},
    {"FsyncIoError", FaultOp::Fsync, EIO, 0, 0, Outcome::WriteFails},
    {"FsyncOverQuota", FaultOp::Fsync, EDQUOT, 0, 0, Outcome::WriteFails},
    {"CloseIoError", FaultOp::Close, EIO, 0, 0, Outcome::WriteFails},
    {"CloseOverQuota", FaultOp::Close, EDQUOT, 0, 0, Outcome::WriteFails},
    {"NoLocks", FaultOp::Lock, ENOLCK, 0, 0, Outcome::Warns},
    {"ShortReads", FaultOp::Read, 0, 0, 7, Outcome::Succeeds},
    {"ShortWrites", FaultOp::Write, 0, 0, 5, Outcome::Succeeds},
};

constexpr unsigned Bit(FaultOp op) { return 1u << static_cast<unsigned>(op); }
// The calls an operation makes on its file, so the ones a fault can strike.
constexpr unsigned kReads = Bit(FaultOp::Open) | Bit(FaultOp::Read) | Bit(FaultOp::Lock);
// A refresh tick takes no lock.
constexpr unsigned kTickReads = Bit(FaultOp::Open) | Bit(FaultOp::Read);
constexpr unsigned kWrites =
    kReads | Bit(FaultOp::Write) | Bit(FaultOp::Fsync) | Bit(FaultOp::Close);
// The settings go to a new side file, renamed into place, without a lock.
constexpr unsigned kSettingsWrites =
    Bit(FaultOp::Open) | Bit(FaultOp::Write) | Bit(FaultOp::Fsync) | Bit(FaultOp::Close);

const std::string kHistory = "QLX_file.txt";
const std::string kSettings = "prog/QLX_Settings.dat";

enum class Effect { None, Append, Replace };    // on the history file, when the operation succeeds
enum class Saves { Never, OnSuccess, Always };  // the settings

struct Operation {
    const char* name;
    const std::string* file;  // the file the operation works on, within the mount
    const char* faultedName;  // what the fault is set on
    unsigned calls;
    const char* refusedOpen;  // the message when its first open is refused
    Effect effect;
    Saves saves;
    std::string (*line)(const Participant&);  // what it adds or writes
    std::string (*run)(Participant&);
};

std::string SaveSettings(Participant& p)
{
    return FailureOf([&] { chat::SaveFieldSettings(p.settings, p.fields); });
}

std::string NoLine(const Participant&) { return ""; }

const Operation kOperations[] = {
    {"Refresh", &kHistory, "QLX_file.txt", kTickReads, "Cannot open file", Effect::None,
     Saves::Never, NoLine, [](Participant& p) { return p.Run(&Chat::RefreshSteps); }},
    {"Send", &kHistory, "QLX_file.txt", kWrites, "Cannot create file", Effect::Append, Saves::Never,
     [](const Participant& p) { return chat::MessageLine(p.fields.Name, p.fields.Edit); },
     [](Participant& p) { return p.Run(&Chat::SendSteps); }},
    {"StartSession", &kHistory, "QLX_file.txt", kWrites, "Cannot open file", Effect::Append,
     Saves::OnSuccess, [](const Participant& p) { return StartMarker(p.fields.Name); },
     [](Participant& p) { return p.Run(&Chat::StartSessionSteps); }},
    // The new history is written to a side file beside it, under a name made up anew.
    {"Clear", &kHistory, "*", kWrites, "Cannot create file", Effect::Replace, Saves::Never,
     [](const Participant& p) { return ClearedBy(p.fields.Name); },
     [](Participant& p) { return p.Run(&Chat::ClearSteps); }},
    // Closing saves the settings even when the history cannot take the marker.
    {"EndSession", &kHistory, "QLX_file.txt", kWrites, "Cannot create file", Effect::Append,
     Saves::Always, [](const Participant& p) { return EndMarker(p.fields.Name); },
     [](Participant& p) { return p.Run(&Chat::EndSessionSteps); }},
    // The side file's name is made up anew at every save, so the fault strikes every file.
    {"SaveSettings", &kSettings, "*", kSettingsWrites, "Cannot create file", Effect::None,
     Saves::OnSuccess, NoLine, SaveSettings},
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }
void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

// The history text after `line` is added by the stated rule.
std::string Appended(const std::string& text, const std::string& line)
{
    if (text.empty() || text.ends_with("\r\n")) return text + line + "\r\n";
    return text + "\r\n" + line;
}

std::string AfterSuccess(Effect effect, const std::string& file, const std::string& line)
{
    switch (effect) {
    case Effect::None: return file;
    case Effect::Append: return Appended(file, line);
    case Effect::Replace: return line;
    }
    return file;
}

const std::string kTyped = "\xEF\xF0\xE8\xE2\xE5\xF2, it is me";  // "привет", Windows-1251

class FaultTable : public ::testing::TestWithParam<std::tuple<Fault, Operation>> {
protected:
    void SetUp() override
    {
        if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        fs.emplace();
        std::filesystem::create_directories(fs->Mount() / "prog");
        anna.emplace(fs->MountSlash(), "Anna", fs->InMount("prog") + "/");
        anna->chat.StartUp([] {});
        // A history of several lines, longer than many short reads, and settings saved once.
        ASSERT_EQ(anna->Run(&Chat::ClearSteps), "");
        ASSERT_EQ(anna->Run(&Chat::StartSessionSteps), "");
        ASSERT_EQ(anna->Say(kTyped), "");
        ASSERT_EQ(anna->Say(std::string(300, '.')), "");
        ASSERT_EQ(anna->chat.TakeWarning(), std::nullopt);
    }

    std::string OnServer(const std::string& file) const { return ReadFile(fs->InReal(file)); }
    std::string SettingsNow() const
    {
        const chat::MainFields& f = anna->fields;
        return f.Path + "\r\n" + f.Name + "\r\n" + f.Edit1 + "\r\n";
    }

    void SetFault(const Fault& fault, const std::string& name)
    {
        const auto lasting = fault.lastingMs > 0
                                 ? std::optional(std::chrono::milliseconds(fault.lastingMs))
                                 : std::nullopt;
        if (fault.error != 0)
            fs->Fail(fault.op, name, fault.error, lasting);
        else
            fs->Short(fault.op, name, fault.bytes);
    }

    std::optional<faultfs::FaultFs> fs;
    std::optional<Participant> anna;
};

TEST_P(FaultTable, SucceedsWholeOrFailsAsStatedAndRecovers)
{
    const auto& [fault, operation] = GetParam();
    Participant& p = *anna;
    const bool struck = (operation.calls & Bit(fault.op)) != 0;
    // A tick that finds the file busy is skipped: nothing changes and nothing is reported.
    const bool tick = std::string_view(operation.name) == "Refresh";
    const Outcome outcome =
        struck && !(tick && fault.outcome == Outcome::Busy) ? fault.outcome : Outcome::Succeeds;
    const bool fails = outcome == Outcome::Busy || outcome == Outcome::WriteFails;

    p.fields.Edit = kTyped;
    p.fields.Edit1 = "500";  // a change that saved settings show
    const std::string historyBefore = OnServer(kHistory);
    const std::string settingsBefore = OnServer(kSettings);
    const std::string windowBefore = p.chat.History();
    const std::string line = operation.line(p);

    SetFault(fault, operation.faultedName);
    const std::string failure = operation.run(p);

    std::string stated;
    if (outcome == Outcome::Busy)
        stated = std::string(operation.refusedOpen) + " \"" + fs->InMount(*operation.file) +
                 "\". Device or resource busy";
    if (outcome == Outcome::WriteFails) stated = "Stream write error";
    EXPECT_EQ(failure, stated);
    // A brief hold may be over before a slow machine gets to the open; every other fault lasts.
    if (struck && fault.lastingMs != kHeldBriefly) {
        EXPECT_GT(fs->Hits(operation.faultedName), 0u) << "the fault never struck";
    }

    if (outcome == Outcome::Warns) {
        const std::optional<std::string> warning = p.chat.TakeWarning();
        ASSERT_TRUE(warning.has_value()) << "no warning that the folder keeps no locks";
        EXPECT_NE(warning->find(fs->InMount(kHistory)), std::string::npos) << *warning;
        EXPECT_EQ(p.Run(&Chat::RefreshSteps), "") << "a tick while the locks are still refused";
    }
    EXPECT_FALSE(p.chat.TakeWarning().has_value()) << "a warning, or one given twice";

    EXPECT_EQ(p.fields.Edit, kTyped) << "the typed text is the window's";
    const std::string historyAfter = OnServer(kHistory);
    EXPECT_EQ(historyAfter,
              fails ? historyBefore : AfterSuccess(operation.effect, historyBefore, line));
    EXPECT_EQ(p.chat.History(), fails ? windowBefore : historyAfter);
    const bool saved =
        operation.saves == Saves::Always || (operation.saves == Saves::OnSuccess && !fails);
    EXPECT_EQ(OnServer(kSettings), saved ? SettingsNow() : settingsBefore);

    // The fault is over: the same operation, with nothing retyped, goes through.
    fs->ClearAll();
    p.fields.Edit1 = "750";
    const std::string nextLine = operation.line(p);
    EXPECT_EQ(operation.run(p), "") << "after the fault";
    const std::string historyLast = OnServer(kHistory);
    EXPECT_EQ(historyLast, AfterSuccess(operation.effect, historyAfter, nextLine));
    if (operation.file == &kHistory) {
        EXPECT_EQ(p.chat.History(), historyLast);
    }
    EXPECT_EQ(OnServer(kSettings),
              operation.saves == Saves::Never ? settingsBefore : SettingsNow());
    EXPECT_FALSE(p.chat.TakeWarning().has_value());
}

std::string CellName(const ::testing::TestParamInfo<std::tuple<Fault, Operation>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(FaultsTimesOperations, FaultTable,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::ValuesIn(kOperations)),
                         CellName);

}  // namespace
