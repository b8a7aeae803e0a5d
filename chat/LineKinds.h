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

// Each line comes out as one line (platform/OneLine.h), whatever its pieces hold.
std::string MessageLine(std::string_view name, std::string_view message);
std::string SessionStartMarker(std::string_view name, const Stamp& when);
std::string SessionEndMarker(std::string_view name, const Stamp& when);
std::string ClearMarker(std::string_view name, const Stamp& when);

}  // namespace chat
