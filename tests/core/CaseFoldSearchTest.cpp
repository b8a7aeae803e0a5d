// Finding a text in the history ignoring case: every letter pair of Windows-1251 against the
// C library's own case mapping, and the search's ends, pieces and odd bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

#include "platform/CodePage.h"
#include "text/CaseFoldSearch.h"

namespace {

using text::CaseFoldSearch;

// The byte's character, as a wide character (the converter gives UTF-8).
wchar_t CharacterOf(unsigned char byte)
{
    const std::string utf8 = platform::Cp1251ToUtf8(std::string(1, static_cast<char>(byte)));
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::mbrtowc(&wide, utf8.data(), utf8.size(), &state);
    return wide;
}

TEST(CaseFoldSearch, FoldsEveryLetterAsUnicodeDoes)
{
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const wchar_t lower =
            static_cast<wchar_t>(std::towlower(static_cast<wint_t>(CharacterOf(byte))));
        const std::optional<std::string> expected = [&]() -> std::optional<std::string> {
            if (lower == CharacterOf(byte)) return std::string(1, static_cast<char>(byte));
            char utf8[8] = {};
            std::mbstate_t state{};
            const std::size_t length = std::wcrtomb(utf8, lower, &state);
            return platform::Utf8ToCp1251Exactly(std::string_view(utf8, length));
        }();
        // A small letter Windows-1251 lacks (none should) would leave the capital as it is.
        const unsigned char want = expected ? static_cast<unsigned char>((*expected)[0]) : byte;
        EXPECT_EQ(text::FoldCase(byte), want) << "byte " << b;
    }
    std::setlocale(LC_CTYPE, "C");
}

struct Row {
    const char* name;
    std::string text;
    std::string needle;
    std::size_t from;
    std::size_t found;
};

TEST(CaseFoldSearch, FindsFrom)
{
    const std::size_t npos = CaseFoldSearch::npos;
    const std::string longText = std::string(100000, 'a') + "Needle" + std::string(37, 'b');
    const Row rows[] = {
        {"empty needle", "abc", "", 0, npos},
        {"empty text", "", "a", 0, npos},
        {"Latin, other case", "Hello World", "WORLD", 0, 6},
        {"Cyrillic, other case", "\xcf\xf0\xe8\xe2\xe5\xf2", "\xcf\xd0\xc8", 0, 0},  // Привет, ПРИ
        {"Yo and yo", "x\xa8z", "\xb8", 0, 1},
        {"from after a match", "abab", "AB", 1, 2},
        {"from exactly at a match", "abab", "ab", 2, 2},
        {"at the very end", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxend", "END", 0, 37},
        {"from beyond the text", "abc", "a", 9, npos},
        {"needle longer than text", "ab", "abc", 0, npos},
        {"first and last fit, middle not", std::string(40, '.') + "axb" + "AYB", "ayb", 0, 43},
        {"long text, near its end", longText, "nEEDLE", 0, 100000},
        {"NUL and control bytes", std::string("a\0\x01q\0\x01", 6), std::string("\0\x01", 2), 1, 1},
        {"a 10,000-byte needle", std::string(20000, 'z'), std::string(10000, 'Z'), 5, 5},
        {"nothing in NUL bytes", std::string(1000, '\0'), "a", 0, npos},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CaseFoldSearch(row.needle).FindFrom(row.text, row.from), row.found) << row.name;
}

TEST(CaseFoldSearch, FindsBefore)
{
    const std::size_t npos = CaseFoldSearch::npos;
    const CaseFoldSearch ab("AB");
    EXPECT_EQ(ab.FindBefore("abxab", 5), 3u);
    EXPECT_EQ(ab.FindBefore("abxab", 3), 0u);
    EXPECT_EQ(ab.FindBefore("abxab", 4), 3u);  // begins before 4, ends after it
    EXPECT_EQ(ab.FindBefore("abxab", 0), npos);
    EXPECT_EQ(ab.FindBefore("xxx", 3), npos);
    // Pieces of 64 KiB: a match across a piece's edge, and one far back.
    std::string big(300000, 'x');
    big.replace(65536 - 1, 2, "ab");
    EXPECT_EQ(ab.FindBefore(big, big.size()), 65535u);
    big.replace(10, 2, "AB");
    EXPECT_EQ(ab.FindBefore(big, 65535), 10u);
}

TEST(CaseFoldSearch, EveryPlaceOfABlock)
{
    // Each place a match can take within and across the sixteen-byte blocks and the tail.
    for (std::size_t size = 2; size < 70; ++size)
        for (std::size_t at = 0; at + 2 <= size; ++at) {
            std::string text(size, '.');
            text.replace(at, 2, "Qz");
            EXPECT_EQ(CaseFoldSearch("qZ").FindFrom(text, 0), at) << size << " " << at;
        }
}

}  // namespace
