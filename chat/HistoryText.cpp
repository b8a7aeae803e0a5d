#include "chat/HistoryText.h"

#include <algorithm>
#include <cstring>

namespace chat {

namespace {

bool EndsWithCrLf(std::string_view text)
{
    return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

// Whether every CR in `text` is followed by LF and every LF preceded by CR.
bool OnlyCrLfBreaks(std::string_view text)
{
    std::size_t lineFeeds = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (const void* found = std::memchr(p, '\n', end - p)) {
        const char* lf = static_cast<const char*>(found);
        if (lf == text.data() || lf[-1] != '\r') return false;
        ++lineFeeds;
        p = lf + 1;
    }
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) == lineFeeds;
}

} // namespace

void AppendHistoryLine(std::string& text, std::string_view line)
{
    if (text.empty() || EndsWithCrLf(text)) {
        text.append(line);
        text.append("\r\n");
    } else {
        text.append("\r\n");
        text.append(line);
    }
}

void ShownHistoryText(std::string_view raw, std::string& out)
{
    if (const void* nul = std::memchr(raw.data(), '\0', raw.size()))
        raw = raw.substr(0, static_cast<const char*>(nul) - raw.data());

    if (OnlyCrLfBreaks(raw)) {
        out.assign(raw);
        return;
    }
    out.clear();
    out.reserve(raw.size() + raw.size() / 16);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
}

} // namespace chat
