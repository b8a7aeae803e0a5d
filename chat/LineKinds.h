#pragma once
// The four kinds of line the program writes into the history. Names and messages go in as they
// are, but for line breaks and NUL bytes: nothing ever parses these lines back, they are only
// displayed, yet a line must stay one line, and a NUL in it would cut the text short for every
// program that stops at one.
#include <string>
#include <string_view>

namespace chat {

// The moment a line is composed, already formatted in the user's regional style.
struct Stamp {
    std::string time;
    std::string date;
};

// `text` as one line: every line break (CR LF, a lone CR, a lone LF) becomes one space, and NUL
// bytes are dropped. The one-line fields of the window hold their text by the same rule.
std::string OneLine(std::string_view text);

// Each line comes out as one line (OneLine), whatever its pieces hold.
std::string MessageLine(std::string_view name, std::string_view message);
std::string SessionStartMarker(std::string_view name, const Stamp& when);
std::string SessionEndMarker(std::string_view name, const Stamp& when);
std::string ClearMarker(std::string_view name, const Stamp& when);

} // namespace chat
