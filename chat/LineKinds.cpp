#include "chat/LineKinds.h"

#include "platform/OneLine.h"

namespace chat {

namespace {

// The Russian words of the markers, as Windows-1251 bytes.
constexpr std::string_view kSessionStarted =
    "{ \xD1\xE5\xE0\xED\xF1 \xED\xE0\xF7\xE0\xF2 ";  // "{ Сеанс начат "
constexpr std::string_view kSessionEnded =
    "{ \xD1\xE5\xE0\xED\xF1 \xE7\xE0\xE2\xE5\xF0\xF8\xE5\xED ";  // "{ Сеанс завершен "
constexpr std::string_view kCleared = "{ \xCE\xF7\xE8\xF9\xE5\xED\xEE ";  // "{ Очищено "

std::string Join(std::initializer_list<std::string_view> pieces)
{
    std::string line;
    for (auto piece : pieces) line += piece;
    return platform::OneLine(line);
}

}  // namespace

std::string MessageLine(std::string_view name, std::string_view message)
{
    return Join({name, ":  ", message});
}

std::string SessionStartMarker(std::string_view name, const Stamp& when)
{
    return Join({kSessionStarted, name, "-", when.time, "-", when.date, " }"});
}

std::string SessionEndMarker(std::string_view name, const Stamp& when)
{
    return Join({kSessionEnded, name, "-", when.time, "-", when.date, " }"});
}

// Here the name comes last: "{ Очищено 10:00-01.02.2024-Ann }".
std::string ClearMarker(std::string_view name, const Stamp& when)
{
    return Join({kCleared, when.time, "-", when.date, "-", name, " }"});
}

}  // namespace chat
