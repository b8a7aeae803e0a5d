#include <gtest/gtest.h>

#include "chat/LineKinds.h"
#include "platform/CodePage.h"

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
