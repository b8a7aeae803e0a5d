/*
 * Pins down the conversions between Windows-1251 and UTF-8, and from encodings given by name,
 * against byte strings written out by hand. Lossless text is checked in both directions; text that
 * loses something is checked for where its question marks fall and how many there are. The tests
 * share no state and can run in any order.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace std::string_literals;

namespace {

// In kPairs each side converts into the other. In the tables of lossy cases utf8 is the input and
// cp1251 the expected result, with no way back.
struct Pair {
    std::string cp1251;
    std::string utf8;
};

// Characters whose bytes mean something particular in Windows-1251.
const Pair kPairs[] = {
    {"", ""},
    {"QLX_file.txt", "QLX_file.txt"},
    {"\xC0\xE1\xE2\xFF", "Абвя"},
    {"\xA8\xB8", "Ёё"},
    {"\xB9", "№"},
    {"\x88", "€"},
    {"\x85", "…"},
    {"\x7B \xD1\xE5\xE0\xED\xF1 \xED\xE0\xF7\xE0\xF2 }", "{ Сеанс начат }"},
    {"a\0\xC0\0b"s, "a\0А\0b"s},
};

TEST(CodePage, ConvertsBothWays)
{
    for (const Pair& pair : kPairs) {
        EXPECT_EQ(platform::Cp1251ToUtf8(pair.cp1251), pair.utf8);
        EXPECT_EQ(platform::Utf8ToCp1251(pair.utf8), pair.cp1251);
    }
}

TEST(CodePage, EveryDefinedByteSurvivesTheRoundTrip)
{
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. 0x98 is left out since it comes back as "?".
    for (int byte = 0; byte < 256; ++byte)
        if (byte != 0x98) all += static_cast<char>(byte);
    EXPECT_EQ(platform::Utf8ToCp1251(platform::Cp1251ToUtf8(all)), all);
}

TEST(CodePage, TheUndefinedByteBecomesTheReplacementCharacter)
{
    // The literal is split because a hex escape takes every hex digit after it: "\x98b" would be
    // read as one escape.
    EXPECT_EQ(platform::Cp1251ToUtf8("a\x98"
                                     "b"),
              "a\uFFFD"
              "b");
    // and going back it is a character Windows-1251 lacks
    EXPECT_EQ(platform::Utf8ToCp1251(platform::Cp1251ToUtf8("\x98")), "?");
}

TEST(CodePage, WhatWindows1251LacksBecomesOneQuestionMarkPerCharacter)
{
    const Pair cases[] = {
        {"a?b", "a中b"},
        {"?", "😀"},                 // four bytes, one character
        {"\xC0?\xC1", "А\u00E9Б"},  // é has no place in Windows-1251
        {"?", "\uFFFD"},
    };
    for (const Pair& c : cases) EXPECT_EQ(platform::Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
}

TEST(CodePage, MalformedUtf8BecomesQuestionMarks)
{
    const Pair cases[] = {
        {"?", "\xFF"},
        {"?A", "\xD0"
               "A"},                // a lead byte without its tail
        {"A?", "A\xD0"},            // the text ends inside a character
        {"??", "\xC0\xAF"},         // an overlong "/"
        {"???", "\xED\xA0\x80"},    // a surrogate
        {"?\xC0", "\x80\xD0\x90"},  // a stray tail byte, then "А"
    };
    for (const Pair& c : cases) EXPECT_EQ(platform::Utf8ToCp1251(c.utf8), c.cp1251);
}

TEST(CodePage, ConvertsLargeTextsWhole)
{
    // "…" takes three bytes in UTF-8, more than the first guess at the output's size.
    std::string cp1251;
    for (int i = 0; i < 1 << 20; ++i) cp1251 += "\xC0\x85z\0\xFF"s;
    const std::string utf8 = platform::Cp1251ToUtf8(cp1251);
    // Each round adds "А" (2 bytes), "…" (3), "z" (1), a zero byte (1) and "я" (2), so 5 MiB
    // become 9 MiB.
    EXPECT_EQ(utf8.size(), (2u + 3 + 1 + 1 + 2) << 20);
    EXPECT_EQ(platform::Utf8ToCp1251(utf8), cp1251);
}

TEST(CodePage, ConvertsFromANamedEncoding)
{
    // E1 is "А" in KOI8-R but "б" in Windows-1251, so bytes passed through unchanged would fail
    // here.
    EXPECT_EQ(platform::ToCp1251("\xE1\xC2", "KOI8-R"), "\xC0\xE1");  // "Аб"
    EXPECT_EQ(platform::ToCp1251("caf\xE9", "ISO-8859-1"), "caf?");
    EXPECT_EQ(platform::ToCp1251("Нет", "UTF-8"), "\xCD\xE5\xF2");
    EXPECT_EQ(platform::ToCp1251("a\x80"
                                 "b",
                                 "ANSI_X3.4-1968"),
              "a?b");
    EXPECT_EQ(platform::ToCp1251("a\x80"
                                 "b",
                                 "NO-SUCH-ENCODING"),
              "a?b");
}

TEST(CodePage, ConvertsToUtf8FromANamedEncoding)
{
    EXPECT_EQ(platform::ToUtf8("\xE1\xC2", "KOI8-R"), "Аб");
    EXPECT_EQ(platform::ToUtf8("\xE1\xE9", "ISO-8859-7"), "αι");
    EXPECT_EQ(platform::ToUtf8("Δεν", "UTF-8"), "Δεν");
    EXPECT_EQ(platform::ToUtf8("a\x80"
                               "b",
                               "NO-SUCH-ENCODING"),
              "a?b");
}

TEST(CodePage, TellsWhenWindows1251LacksACharacter)
{
    // The "?" here is part of the text and must not count as a loss.
    EXPECT_EQ(platform::Utf8ToCp1251Exactly("Нет?"), std::optional<std::string>("\xCD\xE5\xF2?"));
    EXPECT_EQ(platform::Utf8ToCp1251Exactly(""), std::optional<std::string>(""));
    EXPECT_EQ(platform::Utf8ToCp1251Exactly("\xCF\x80\xCE\xBC"), std::nullopt);  // Greek
    EXPECT_EQ(platform::Utf8ToCp1251Exactly("a\xFF"), std::nullopt);             // not UTF-8 at all
}

}  // namespace
