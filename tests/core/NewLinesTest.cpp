// The lines a notification names: the newest and how many, whatever breaks them.
#include <gtest/gtest.h>

#include <string>

#include "text/NewLines.h"

namespace {

// `count` leaves out empty lines, and `newest` carries no line break; when the count is 0 it is
// empty.
struct Row {
    const char* name;
    std::string tail;
    std::size_t count;
    std::string newest;
};

TEST(NewLines, CountsTheLinesAndTakesTheNewest)
{
    // The last row gives its lengths, 6 and 4, because a string built from the bare literal would
    // end at the NUL after "a".
    const Row rows[] = {
        {"nothing", "", 0, ""},
        {"only breaks", "\r\n\r\n", 0, ""},
        {"one line", "Boris:  hi\r\n", 1, "Boris:  hi"},
        {"no break at the end", "Boris:  hi", 1, "Boris:  hi"},
        {"three, CR LF", "a\r\nb\r\nc\r\n", 3, "c"},
        {"lone CR and lone LF", "a\rb\nc\r\n", 3, "c"},
        {"empty lines between", "a\r\n\r\n\r\nb\r\n\r\n", 2, "b"},
        {"NUL and control bytes are text", std::string("a\0\x01z\r\n", 6), 1,
         std::string("a\0\x01z", 4)},
    };
    for (const Row& row : rows) {
        const text::NewLines lines = text::LinesOf(row.tail);
        EXPECT_EQ(lines.count, row.count) << row.name;
        EXPECT_EQ(std::string(lines.newest), row.newest) << row.name;
    }
}

TEST(NewLines, LastLineOfAWholeText)
{
    // A closing break starts no new line, so "b" is the last line with or without CR LF after it.
    EXPECT_EQ(text::LastLineOf("a\r\nb\r\n"), "b");
    EXPECT_EQ(text::LastLineOf("a\r\nb"), "b");
    EXPECT_EQ(text::LastLineOf("only"), "only");
    EXPECT_EQ(text::LastLineOf("\r\n\r\n"), "");
    EXPECT_EQ(text::LastLineOf(""), "");
}

}  // namespace
