// The peer adds its lines as the chat adds a line to its text, and rewrites the whole file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

int RunPeer(const std::string& file, int count)
{
    return std::system(
        (std::string(UNLOCKED_PEER) + " " + file + " P " + std::to_string(count) + " >/dev/null")
            .c_str());
}

}  // namespace

TEST(UnlockedPeerTest, AddsLinesByTheLineBreakRule)
{
    TempDir dir;
    const struct {
        const char* before;  // nullptr: no file yet
        const char* after;
    } cases[] = {
        {nullptr, "P0\r\nP1\r\n"},
        {"", "P0\r\nP1\r\n"},
        {"a\r\n", "a\r\nP0\r\nP1\r\n"},
        {"{ marker }", "{ marker }\r\nP0\r\nP1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(no file)");
        std::remove(dir.File("h.txt").c_str());
        if (c.before) dir.Write("h.txt", c.before);
        ASSERT_EQ(RunPeer(dir.File("h.txt"), 2), 0);
        EXPECT_EQ(dir.Read("h.txt"), c.after);
    }
}
