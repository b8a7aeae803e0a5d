/*
 * Writes a lock holder as the text of a lock file and reads it back. Both directions depend on the
 * same first line, field names and field order, so a change to one must be matched in the other.
 * The reader strips the text piece by piece and gives up at the first deviation, so a partly
 * written file yields no holder.
 */
#include "platform/LockHolder.h"

#include <charconv>
#include <initializer_list>

namespace platform {
namespace {

constexpr std::string_view kFirstLine =
    "Korvel is adding a line to QLX_file.txt here and removes this file when done. A file left "
    "behind (a crash) is taken over by the next sender; delete it by hand only when nobody chats.";

// A value that would end its line, or hide the next field, is not written as it stands.
std::string OneLine(std::string_view value)
{
    std::string line(value);
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == '\0') c = '?';
    return line;
}

template <class Number>
bool ParseNumber(std::string_view text, Number& into)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
    // The whole value must be used up: "12x" stops at the x and is refused, as are an empty value
    // and a number too large for the type.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string LockFileText(const LockHolder& holder)
{
    std::string text(kFirstLine);
    text += "\r\ncomputer=" + OneLine(holder.computer);
    text += "\r\nprocess=" + std::to_string(holder.process);
    text += "\r\nstarted=" + std::to_string(holder.started);
    text += "\r\nboot=" + OneLine(holder.boot);
    text += "\r\npid-namespace=" + OneLine(holder.pidNamespace);
    text += "\r\ntoken=" + OneLine(holder.token);
    text += "\r\n";
    return text;
}

std::optional<LockHolder> ParseLockFile(std::string_view text)
{
    if (!text.starts_with(kFirstLine)) return std::nullopt;
    text.remove_prefix(kFirstLine.size());
    LockHolder holder;
    for (const std::string_view name :
         {"computer", "process", "started", "boot", "pid-namespace", "token"}) {
        if (!text.starts_with("\r\n")) return std::nullopt;
        text.remove_prefix(2);
        // When the text ends right after the name, the inner substr is empty and compares unequal
        // to "=".
        if (!text.starts_with(name) || text.substr(name.size()).substr(0, 1) != "=")
            return std::nullopt;
        text.remove_prefix(name.size() + 1);
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view value = text.substr(0, end);
        // The line break stays in the text, since the next round, or the final check, expects to
        // find it.
        text.remove_prefix(end);
        bool ok = true;
        if (name == "computer")
            holder.computer = value;
        else if (name == "process")
            ok = ParseNumber(value, holder.process);
        else if (name == "started")
            ok = ParseNumber(value, holder.started);
        else if (name == "boot")
            holder.boot = value;
        else if (name == "pid-namespace")
            holder.pidNamespace = value;
        else
            holder.token = value;
        if (!ok) return std::nullopt;
    }
    if (text != "\r\n" || holder.token.empty()) return std::nullopt;
    return holder;
}

}  // namespace platform
