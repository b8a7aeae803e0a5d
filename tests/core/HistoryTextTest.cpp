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
        {"", "a", "a\r\n"},       {"x\r\n", "a", "x\r\na\r\n"},
        {"x", "a", "x\r\na"},      // a last line without a break gets one before
        {"x\r", "a", "x\r\r\na"},  // a lone CR is no CR LF
        {"", "", "\r\n"},
    };
    for (const Row& row : rows) {
        std::string text = row.before;
        AppendHistoryLine(text, row.line);
        EXPECT_EQ(text, row.after) << "before: " << testing::PrintToString(row.before);
    }
}

TEST(ShownHistoryText, NormalisesLoneBreaksAndKeepsNulBytes)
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
        {std::string("ab\0cd\r\n", 7), std::string("ab\0cd\r\n", 7)},
        {std::string("a\nb\0c\n", 6), std::string("a\r\nb\0c\r\n", 8)},
        {std::string("\0", 1), std::string("\0", 1)},
        {std::string("\0\r\0", 3), std::string("\0\r\n\0", 4)},
    };
    std::string out = "stale";
    for (const Row& row : rows) {
        ShownHistoryText(row.raw, out);
        EXPECT_EQ(out, row.shown) << "raw: " << testing::PrintToString(row.raw);
        EXPECT_EQ(chat::ShownSize(row.raw), row.shown.size());
        // In place, after a text of its own that stays as it is.
        std::string bytes = "kept\r" + row.raw;
        chat::ShowInPlace(bytes, 5);
        EXPECT_EQ(bytes, "kept\r" + row.shown) << "raw: " << testing::PrintToString(row.raw);
        EXPECT_EQ(chat::EndOfShown(row.raw, row.shown), row.raw.size());
    }
}

// Where a text that the bytes show first ends in them, so that what follows is the file's news.
TEST(EndOfShown, FindsWhereTheTextEndsInTheBytesOrThatItIsNotThere)
{
    struct Row {
        std::string raw, text;
        std::optional<std::size_t> end;
    };
    const Row rows[] = {
        {"a\nb\nc", "a\r\n", 2},
        {"a\nb\nc", "a\r\nb", 3},
        {"a\r\nb", "a\r\n", 3},
        {"a\rb", "a\r\nb", 3},
        {"a\nb", "", 0},
        {"a\nb", "a\r\nb", 3},
        {"a\rb", "a\r\nc", std::nullopt},
        {"a\r\n", "a\r\n\r\n", std::nullopt},  // a CR LF pair is one break
        {"a\nb", "a\r", std::nullopt},         // a text never ends inside a break
        {"a\nb", "a\r\nbc", std::nullopt},     // longer than what they show
        {"a\nb", "x", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(chat::EndOfShown(row.raw, row.text), row.end)
            << testing::PrintToString(row.raw) << " " << testing::PrintToString(row.text);
}

// The bytes are tested many at a time; a lone break must be seen wherever it falls, at the edges
// of those blocks included, and a NUL must never be taken for one.
TEST(ShownHistoryText, FindsEveryLoneBreakWhereverItFalls)
{
    // What the text shows, a byte at a time.
    const auto expected = [](const std::string& raw) {
        std::string shown;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r' || raw[i] == '\n') {
                shown += "\r\n";
                if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            } else {
                shown += raw[i];
            }
        }
        return shown;
    };
    const std::string plain = [] {
        std::string text;
        while (text.size() < 200) text += "abc, \xe0\xe1\xe2\r\n";
        return text;
    }();
    const std::string oddBytes[] = {"\r", "\n", std::string("\0", 1), "\n\r"};
    std::string out;
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        for (const std::string& odd : oddBytes) {
            const std::string raw = plain.substr(0, at) + odd + plain.substr(at);
            EXPECT_EQ(chat::ShowsAsIs(raw), expected(raw) == raw)
                << "at " << at << ": " << testing::PrintToString(odd);
            ShownHistoryText(raw, out);
            EXPECT_EQ(out, expected(raw)) << "at " << at << ": " << testing::PrintToString(odd);
        }
        const std::string cut = plain.substr(0, at);
        EXPECT_EQ(chat::ShowsAsIs(cut), expected(cut) == cut) << "cut at " << at;
    }
}
