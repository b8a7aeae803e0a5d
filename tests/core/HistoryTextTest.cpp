#include <gtest/gtest.h>

#include "chat/HistoryText.h"

using chat::AppendHistoryLine;
using chat::ShownHistoryText;

TEST(AppendHistoryLine, PutsTheBreakWhereTheTextNeedsIt)
{
    struct Row {
        std::string before, line, after;
    };
    const Row rows[] = {
        {"", "a", "a\r\n"},
        {"x\r\n", "a", "x\r\na\r\n"},
        {"x", "a", "x\r\na"},                // a last line without a break gets one before
        {"x\r", "a", "x\r\r\na"},           // a lone CR is no CR LF
        {"", "", "\r\n"},
    };
    for (const Row& row : rows) {
        std::string text = row.before;
        AppendHistoryLine(text, row.line);
        EXPECT_EQ(text, row.after) << "before: " << testing::PrintToString(row.before);
    }
}

TEST(ShownHistoryText, NormalisesLoneBreaksAndStopsAtNul)
{
    struct Row {
        std::string raw, shown;
    };
    const Row rows[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"},
        {"\n", "\r\n"},
        {"\r", "\r\n"},
        {std::string("ab\0cd\r\n", 7), "ab"},
        {std::string("a\nb\0c\n", 6), "a\r\nb"},
        {std::string("\0", 1), ""},
    };
    std::string out = "stale";
    for (const Row& row : rows) {
        ShownHistoryText(row.raw, out);
        EXPECT_EQ(out, row.shown) << "raw: " << testing::PrintToString(row.raw);
    }
}
