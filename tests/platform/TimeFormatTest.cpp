/*
 * Feeds strftime-style time formats to ParseTimeFormat and compares each field of the result with
 * a table row. The rows cover composite conversions, padding flags, letter-case flags, literal
 * separators and formats that lack an hour or minutes, where defaults are expected.
 */
#include "platform/TimeFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Case = platform::TimeFormat::TextCase;

TEST(ParseTimeFormat, FindsTheHourTheSeparatorAndTheDayText)
{
    // The second text is what %r stands for; left empty, %r still gives a twelve-hour clock with
    // day text. The separator is the text between hour and minutes, so "%H時%M分%S秒" yields "時" and
    // "%H%%%M" yields "%". For "%p %I.%M.%S" the day text comes first, the hour keeps its leading
    // zero and the separator is ".".
    const struct {
        std::string format, ampm;
        bool leadingZero, twelveHour, dayTextShown, dayTextFirst;
        std::string separator;
        Case dayTextCase;
    } cases[] = {
        {"%H:%M:%S", "", true, false, false, false, ":", Case::AsIs},
        {"%T", "", true, false, false, false, ":", Case::AsIs},
        {"%R", "", true, false, false, false, ":", Case::AsIs},
        {"%r", "%I:%M:%S %p", true, true, true, false, ":", Case::AsIs},
        {"%r", "", true, true, true, false, ":", Case::AsIs},    // POSIX's own %r
        {"%X", "", true, false, false, false, ":", Case::AsIs},  // names itself: the default
        {"%l:%M:%S %P %Z", "", false, true, true, false, ":", Case::Lower},
        {"%p %I.%M.%S", "", true, true, true, true, ".", Case::AsIs},
        {"%^p %-I:%M", "", false, true, true, true, ":", Case::Upper},
        {"%I:%M:%S %#p", "", true, true, true, false, ":", Case::Lower},
        {"%I:%M:%S", "", true, true, false, false, ":", Case::AsIs},
        {"%-H.%M.%S", "", false, false, false, false, ".", Case::AsIs},
        {"%_H h %M", "", false, false, false, false, " h ", Case::AsIs},
        {"%k:%M:%S", "", false, false, false, false, ":", Case::AsIs},
        {"%0k:%M:%S", "", true, false, false, false, ":", Case::AsIs},
        {"%OH:%OM:%OS", "", true, false, false, false, ":", Case::AsIs},
        {"%H%%%M", "", true, false, false, false, "%", Case::AsIs},
        {"%H時%M分%S秒", "", true, false, false, false, "時", Case::AsIs},
        {"%Hh", "", true, false, false, false, ":", Case::AsIs},  // no minutes: the default
        {"", "", true, false, false, false, ":", Case::AsIs},
    };
    for (const auto& c : cases) {
        const platform::TimeFormat format = platform::ParseTimeFormat(c.format, c.ampm);
        // Both inputs are named because two rows share "%r" and differ only in the second text.
        // EXPECT rather than ASSERT lets one run report every wrong field of every row.
        SCOPED_TRACE(c.format + " / " + c.ampm);
        EXPECT_EQ(format.leadingZero, c.leadingZero);
        EXPECT_EQ(format.twelveHour, c.twelveHour);
        EXPECT_EQ(format.dayTextShown, c.dayTextShown);
        EXPECT_EQ(format.dayTextFirst, c.dayTextFirst);
        EXPECT_EQ(format.separator, c.separator);
        EXPECT_EQ(format.dayTextCase, c.dayTextCase);
    }
}

}  // namespace
