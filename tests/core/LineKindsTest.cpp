#include <gtest/gtest.h>

#include "chat/LineKinds.h"
#include "platform/CodePage.h"
#include "platform/OneLine.h"

// The markers as the user reads them, so the Windows-1251 bytes are checked against real text.
TEST(LineKinds, ComposeEachKindExactly)
{
    const chat::Stamp when{"9:05:07", "15.12.2026"};
    const std::string name = "Pe-tya";  // a "-" in the name is kept as it is
    EXPECT_EQ(chat::MessageLine(name, "hi"), "Pe-tya:  hi");
    EXPECT_EQ(chat::MessageLine("", ""), ":  ");
    EXPECT_EQ(platform::Cp1251ToUtf8(chat::SessionStartMarker(name, when)),
              "{ Сеанс начат Pe-tya-9:05:07-15.12.2026 }");
    EXPECT_EQ(platform::Cp1251ToUtf8(chat::SessionEndMarker(name, when)),
              "{ Сеанс завершен Pe-tya-9:05:07-15.12.2026 }");
    EXPECT_EQ(platform::Cp1251ToUtf8(chat::ClearMarker(name, when)),
              "{ Очищено 9:05:07-15.12.2026-Pe-tya }");
}

TEST(LineKinds, ALineIsAlwaysOneLine)
{
    struct Row {
        std::string text, line;
    };
    const Row rows[] = {
        {"one\ntwo\r\nthree\rfour", "one two three four"},
        {"a\r\n\r\nb", "a  b"},              // each break is one space
        {"\n\r", "  "},                      // LF CR is two breaks
        {std::string("nu\0l\0", 6), "nul"},  // NUL bytes are dropped
        {"plain", "plain"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::OneLine(row.text), row.line) << testing::PrintToString(row.text);

    const chat::Stamp when{"9:05:07", "15.12.2026"};
    const std::string name("Pe\r\nt\0ya", 8);
    EXPECT_EQ(chat::MessageLine(name, std::string("one\ntwo\0", 8)), "Pe tya:  one two");
    EXPECT_EQ(platform::Cp1251ToUtf8(chat::SessionStartMarker(name, when)),
              "{ Сеанс начат Pe tya-9:05:07-15.12.2026 }");
    EXPECT_EQ(platform::Cp1251ToUtf8(chat::SessionEndMarker(name, when)),
              "{ Сеанс завершен Pe tya-9:05:07-15.12.2026 }");
    EXPECT_EQ(platform::Cp1251ToUtf8(chat::ClearMarker(name, when)),
              "{ Очищено 9:05:07-15.12.2026-Pe tya }");
}
