#pragma once
// The four kinds of line the program writes into the history. Names and messages go in as they
// are: nothing ever parses these lines back, they are only displayed.
#include <string>
#include <string_view>

namespace chat {

// The moment a line is composed, already formatted in the user's regional style.
struct Stamp {
    std::string time;
    std::string date;
};

std::string MessageLine(std::string_view name, std::string_view message);
std::string SessionStartMarker(std::string_view name, const Stamp& when);
std::string SessionEndMarker(std::string_view name, const Stamp& when);
std::string ClearMarker(std::string_view name, const Stamp& when);

} // namespace chat
