/*
 * Checks that ParsePeriod reads typed text as a signed 32-bit number, or throws platform::Failure
 * with a message quoting that text.
 */
#include <gtest/gtest.h>

#include <climits>

#include "chat/Period.h"
#include "platform/CodePage.h"
#include "platform/Failure.h"

using chat::ParsePeriod;

TEST(ParsePeriod, AcceptsDecimalAndHexadecimalForms)
{
    // Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1, while decimal must stay within the
    // signed range.
    const std::pair<std::string, std::int32_t> rows[] = {
        {"250", 250},
        {"0", 0},
        {"   42", 42},
        {"+7", 7},
        {"-5", -5},
        {"$FA", 250},
        {"$fa", 250},
        {"x1F", 31},
        {"X1f", 31},
        {"0x1F", 31},
        {"0X1F", 31},
        {"-$FA", -250},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"$FFFFFFFF", -1},
        {"$80000000", INT_MIN},
        {"0x7FFFFFFF", INT_MAX},
        {"007", 7},
    };
    for (const auto& [text, value] : rows) EXPECT_EQ(ParsePeriod(text), value) << text;
}

TEST(ParsePeriod, RejectsAnythingElseWithTheTextAsTyped)
{
    // Leading spaces pass, but a leading tab or a trailing space is refused; $123456789 needs more
    // than 32 bits.
    const std::string rows[] = {
        "",           " ",  "abc", "250 ", "25 0", "2147483648", "-2147483649", "$",   "0x",
        "$123456789", "$G", "--1", "+-1",  "\t5",  "1e3",        "0x-1",        "- 5", "\xC0",
    };
    for (const std::string& text : rows) {
        try {
            ParsePeriod(text);
            ADD_FAILURE() << "accepted " << testing::PrintToString(text);
        } catch (const platform::Failure& failure) {
            // The message is UTF-8, so a Windows-1251 byte such as \xC0 is converted before
            // comparing.
            EXPECT_EQ(std::string(failure.what()),
                      "'" + platform::Cp1251ToUtf8(text) + "' is not a valid integer value");
        }
    }
}
