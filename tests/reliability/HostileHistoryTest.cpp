// History files that anyone on the network could leave in the shared folder: random bytes, NUL
// bytes, one enormous line, texts at and past the size limit, a sparse file of a terabyte, a
// named pipe, a device. Each gives the stated result or the stated message, never a crash or a
// hang, and a send onto it keeps every byte that was there.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

#include "support/Child.h"
#include "support/Files.h"
#include "support/Participant.h"
#include "support/Reference.h"
#include "support/TempDir.h"
#include "chat/HistoryFile.h"

using chat::Chat;

namespace {

constexpr std::size_t kMiB = 1 << 20;
const std::string kExceeds = "Text exceeds memo capacity";

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

class HostileHistoryTest : public testing::Test {
protected:
    HostileHistoryTest()
    {
        std::filesystem::create_directories(programs.Path() / "anna");
        anna.chat.StartUp([] {});
        anna.Shows("the window's text");
    }

    std::string Name() const { return shared.File("QLX_file.txt"); }

    TempDir shared;
    TempDir programs;
    Participant anna{shared.Slash(), "Anna", programs.Slash() + "anna/"};
};

}  // namespace

TEST_F(HostileHistoryTest, AnyBytesReadAsStatedAndASendKeepsThemAll)
{
    struct Row {
        const char* what;
        std::string bytes;
        std::string readFailure;  // "" for none
        std::string sendFailure;
    };
    const std::size_t limit = chat::kHistoryCapacity;
    const Row rows[] = {
        {"random bytes", RandomBytes(kMiB, 1), "", ""},
        {"NUL bytes", std::string(kMiB, '\0'), "", ""},
        {"one line of half the limit", std::string(limit / 2, 'a'), "", ""},
        {"lone CRs whose text is half the limit", std::string(limit / 4, '\r'), "", ""},
        {"lone LFs whose text doubles past the limit", std::string(limit / 2 + 1, '\n'), kExceeds,
         kExceeds},
        {"a file just under the limit", std::string(limit - 10, 'z'), "", kExceeds},
        {"a file past the limit", std::string(limit + 1, 'z'), kExceeds, kExceeds},
    };
    // The texts run to many megabytes: they are compared with EXPECT_TRUE, which does not
    // print them.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        anna.Shows("the window's text");
        shared.Write("QLX_file.txt", row.bytes);
        anna.fields.Edit.clear();

        EXPECT_EQ(anna.Run(&Chat::RefreshSteps), row.readFailure);
        EXPECT_TRUE(
            anna.chat.History() ==
            (row.readFailure.empty() ? reference::ShownText(row.bytes) : "the window's text"));

        const std::string windowBefore = anna.chat.History();
        EXPECT_EQ(anna.Say("still here"), row.sendFailure);
        const std::string after = ReadFile(Name());
        if (row.sendFailure.empty()) {
            const bool atLineStart = row.bytes.back() == '\r' || row.bytes.back() == '\n';
            EXPECT_TRUE(after == row.bytes + (atLineStart ? "Anna:  still here\r\n"
                                                          : "\r\nAnna:  still here"));
            EXPECT_TRUE(anna.chat.History() == reference::ShownText(after));
        } else {
            EXPECT_TRUE(after == row.bytes) << "the file changed";
            EXPECT_EQ(anna.fields.Edit, "still here");
            EXPECT_TRUE(anna.chat.History() == windowBefore);
        }
    }
    // Clear still makes a fresh start.
    EXPECT_EQ(anna.Run(&Chat::ClearSteps), "");
    EXPECT_EQ(ReadFile(Name()), ClearedBy("Anna"));
}

// A size anyone can give a file at no cost: it must be refused, not read into memory.
TEST_F(HostileHistoryTest, ATerabyteSparseFileIsRefusedUnread)
{
    shared.Write("QLX_file.txt", "x");
    std::filesystem::resize_file(Name(), std::uintmax_t{1} << 40);
    EXPECT_EQ(anna.Run(&Chat::RefreshSteps), kExceeds);
    EXPECT_EQ(anna.Say("hello"), kExceeds);
    EXPECT_EQ(anna.chat.History(), "the window's text");
    EXPECT_EQ(anna.fields.Edit, "hello");
    EXPECT_EQ(std::filesystem::file_size(Name()), std::uintmax_t{1} << 40);
}

// A send refuses such a file by its size at the open, as a refresh does, and so takes no more
// memory than a send onto a short history: reading up to the capacity first would cost 64 MiB.
// Measured in a child process of its own, whose peak starts at what it holds when it is made.
TEST_F(HostileHistoryTest, ASendOntoATerabyteSparseFileTakesNoMemoryForIt)
{
    shared.Write("QLX_file.txt", "x");
    std::filesystem::resize_file(Name(), std::uintmax_t{1} << 40);
    const std::string answer = InChild([&] {
        struct rusage before = {};
        getrusage(RUSAGE_SELF, &before);
        const std::string failure = anna.Say("hello");
        struct rusage after = {};
        getrusage(RUSAGE_SELF, &after);
        return failure + "|" + std::to_string(after.ru_maxrss - before.ru_maxrss);
    });
    const std::size_t bar = answer.find('|');
    ASSERT_NE(bar, std::string::npos) << answer;
    EXPECT_EQ(answer.substr(0, bar), kExceeds);
    const long grownKiB = std::stol(answer.substr(bar + 1));
    std::cout << "[ figures ] a send onto a 1 TiB sparse file: peak memory grew by " << grownKiB
              << " KiB\n";
    // A read of the file would take the capacity, 64 MiB; the bound leaves room for what a
    // sanitizer's build keeps beside each allocation (4.3 MiB seen under AddressSanitizer).
    EXPECT_LT(grownKiB, 16 * 1024) << "the send read the file";
}

// Things in the file's place that are not files: they must not hang the window or feed it
// without end. A link is not followed at all (the shared-folder tests show why).
TEST_F(HostileHistoryTest, ANamedPipeADeviceOrALinkIsRefused)
{
    std::filesystem::remove(Name());
    ASSERT_EQ(mkfifo(Name().c_str(), 0666), 0);
    const std::string notAFile = "\"" + Name() + "\". Invalid argument";
    EXPECT_EQ(anna.Run(&Chat::RefreshSteps), "Cannot open file " + notAFile);
    EXPECT_EQ(anna.Say("hello"), "Cannot create file " + notAFile);

    std::filesystem::remove(Name());
    if (mknod(Name().c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) {  // what /dev/zero is
        EXPECT_EQ(anna.Run(&Chat::RefreshSteps), "Cannot open file " + notAFile);
        EXPECT_EQ(anna.Say("hello"), "Cannot create file " + notAFile);
        std::filesystem::remove(Name());
    }

    std::filesystem::create_symlink("/dev/zero", Name());
    const std::string aLink = "\"" + Name() + "\". Too many levels of symbolic links";
    EXPECT_EQ(anna.Run(&Chat::RefreshSteps), "Cannot open file " + aLink);
    EXPECT_EQ(anna.Say("hello"), "Cannot create file " + aLink);
    EXPECT_EQ(anna.chat.History(), "the window's text");
    EXPECT_EQ(anna.fields.Edit, "hello");
}
