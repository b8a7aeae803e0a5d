#include "chat/HistoryText.h"

#include "text/ByteVectors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace chat {

namespace {

using text::Bytes;
using text::LoadBytes;
using text::Words;

bool EndsWithCrLf(std::string_view text)
{
    return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

// The same test as ShowsAsIs, a byte at a time, for the bytes from `from` on.
bool ShowsAsIsFrom(std::string_view raw, std::size_t from)
{
    for (std::size_t i = from; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n')) return false;
        if (c == '\n' && (i == 0 || raw[i - 1] != '\r')) return false;
    }
    return true;
}

const char* Find(const char* from, const char* end, char c)
{
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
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

// A text shows as it stands exactly when, at every position, "a CR here" equals "an LF at the
// next position"; so each block of sixteen bytes is compared with the same
// block one byte on. This runs at every read that finds the file changed, so it must cost little
// more than reading the bytes once.
bool ShowsAsIs(std::string_view raw)
{
    if (!raw.empty() && raw.front() == '\n') return false;
    constexpr std::size_t kBlock = 4 * sizeof(Bytes);
    const char* const data = raw.data();
    std::size_t at = 0;
    // The block one byte on must lie inside the text too.
    for (; at + kBlock + 1 <= raw.size(); at += kBlock) {
        Bytes bad = {};
        for (std::size_t part = 0; part < kBlock; part += sizeof(Bytes)) {
            const Bytes here = LoadBytes(data + at + part);
            const Bytes next = LoadBytes(data + at + part + 1);
            bad |= reinterpret_cast<Bytes>((here == '\r') ^ (next == '\n'));
        }
        const Words words = reinterpret_cast<Words>(bad);
        if ((words[0] | words[1]) != 0) return false;
    }
    return ShowsAsIsFrom(raw, at);
}

void ShownHistoryText(std::string_view raw, std::string& out)
{
    out.clear();
    if (ShowsAsIs(raw)) {
        out.assign(raw);
        return;
    }
    // Copy the runs between line breaks whole, finding the next CR and the next LF each with
    // memchr, so a long text costs two fast scans rather than a test per byte.
    out.reserve(raw.size() + raw.size() / 32);
    const char* from = raw.data();
    const char* const end = from + raw.size();
    const char* cr = Find(from, end, '\r');
    const char* lf = Find(from, end, '\n');
    for (;;) {
        const char* lineBreak = std::min(cr, lf);
        out.append(from, static_cast<std::size_t>(lineBreak - from));
        if (lineBreak == end) break;
        out.append("\r\n");
        from = lineBreak + 1;
        if (lineBreak == cr && from != end && *from == '\n') ++from;  // CR LF is one break
        if (cr < from) cr = Find(from, end, '\r');
        if (lf < from) lf = Find(from, end, '\n');
    }
}

} // namespace chat
