#pragma once
// Finding a text in the history ignoring case, for the Latin and Cyrillic letters of
// Windows-1251, at close to the speed of reading the history once: sixteen positions at a time
// are tested for the needle's first and last bytes in either case, and only where both fit is the
// rest compared. A needle of one letter and the last letters of a long history cost alike.
//
// Bytes are compared as they are: NUL, control bytes and line breaks are text like any other (a
// one-line needle holds no line break, so no match spans lines).
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "text/ByteVectors.h"

namespace text {

namespace fold_detail {

// Each capital letter of Windows-1251 and its small letter.
constexpr std::array<std::pair<unsigned char, unsigned char>, 15> kCyrillicPairs{{
    {0x80, 0x90},
    {0x81, 0x83},
    {0x8A, 0x9A},
    {0x8C, 0x9C},
    {0x8D, 0x9D},
    {0x8E, 0x9E},
    {0x8F, 0x9F},
    {0xA1, 0xA2},
    {0xA3, 0xBC},
    {0xA5, 0xB4},
    {0xA8, 0xB8},
    {0xAA, 0xBA},
    {0xAF, 0xBF},
    {0xB2, 0xB3},
    {0xBD, 0xBE},
}};

struct Tables {
    std::array<unsigned char, 256> lower{};  // each byte as a small letter
    std::array<unsigned char, 256> other{};  // the other case of a letter, the byte itself else
};

constexpr Tables MakeTables()
{
    Tables t;
    for (int b = 0; b < 256; ++b) t.lower[b] = t.other[b] = static_cast<unsigned char>(b);
    const auto pair = [&t](int capital, int small) {
        t.lower[capital] = static_cast<unsigned char>(small);
        t.other[capital] = static_cast<unsigned char>(small);
        t.other[small] = static_cast<unsigned char>(capital);
    };
    for (int b = 'A'; b <= 'Z'; ++b) pair(b, b + 32);
    for (int b = 0xC0; b <= 0xDF; ++b) pair(b, b + 32);
    for (const auto& [capital, small] : kCyrillicPairs) pair(capital, small);
    return t;
}

inline constexpr Tables kTables = MakeTables();

}  // namespace fold_detail

// The byte as a small letter; bytes that are no capital letter stay as they are.
constexpr unsigned char FoldCase(unsigned char byte) { return fold_detail::kTables.lower[byte]; }

class CaseFoldSearch {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    // The text to find, in Windows-1251 bytes; an empty one is found nowhere.
    explicit CaseFoldSearch(std::string_view needle) : needle_(needle)
    {
        for (char& c : needle_) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    }

    std::size_t Size() const { return needle_.size(); }

    // Whether the needle begins at `at` in `text`.
    bool MatchesAt(std::string_view text, std::size_t at) const
    {
        if (needle_.empty() || at > text.size() || text.size() - at < needle_.size()) return false;
        for (std::size_t i = 0; i < needle_.size(); ++i)
            if (FoldCase(static_cast<unsigned char>(text[at + i])) !=
                static_cast<unsigned char>(needle_[i]))
                return false;
        return true;
    }

    // The first match that begins at `from` or after it, or npos.
    std::size_t FindFrom(std::string_view text, std::size_t from) const
    {
        const std::size_t n = needle_.size();
        if (n == 0 || from > text.size() || text.size() - from < n) return npos;
        const auto first = static_cast<unsigned char>(needle_.front());
        const auto last = static_cast<unsigned char>(needle_.back());
        const unsigned char firstOther = fold_detail::kTables.other[first];
        const unsigned char lastOther = fold_detail::kTables.other[last];
        const std::size_t lastStart = text.size() - n;  // the last place a match can begin
        std::size_t at = from;
        for (; at + 16 <= lastStart + 1; at += 16) {
            const Bytes head = LoadBytes(text.data() + at);
            const Bytes tail = LoadBytes(text.data() + at + n - 1);
            const auto both =
                ((head == first) | (head == firstOther)) & ((tail == last) | (tail == lastOther));
            const Words words = reinterpret_cast<Words>(both);
            if ((words[0] | words[1]) == 0) continue;
            for (std::size_t i = 0; i < 16; ++i)
                if (both[i] != 0 && MatchesAt(text, at + i)) return at + i;
        }
        for (; at <= lastStart; ++at)
            if (MatchesAt(text, at)) return at;
        return npos;
    }

    // The last match that begins before `before`, or npos. Searched backwards a piece at a time,
    // so that a match near `before` costs only its piece.
    std::size_t FindBefore(std::string_view text, std::size_t before) const
    {
        constexpr std::size_t kPiece = 64 * 1024;
        const std::size_t n = needle_.size();
        before = std::min(before, text.size());
        while (n != 0 && before > 0) {
            const std::size_t low = before > kPiece ? before - kPiece : 0;
            // Matches that begin in [low, before) and may end beyond it.
            const std::string_view piece = text.substr(0, std::min(text.size(), before - 1 + n));
            std::size_t found = npos;
            for (std::size_t at = FindFrom(piece, low); at != npos && at < before;
                 at = FindFrom(piece, at + 1))
                found = at;
            if (found != npos) return found;
            before = low;
        }
        return npos;
    }

private:
    std::string needle_;  // in small letters
};

}  // namespace text
