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

// Each stretch between line breaks is compared whole and each break as the CR LF it shows, so the
// pass costs two memchr scans and a memcmp, about what reading the bytes once does.
std::optional<std::size_t> EndOfShown(std::string_view raw, std::string_view text)
{
    const char* const begin = raw.data();
    const char* const end = begin + raw.size();
    const char* from = begin;
    std::size_t at = 0;  // how much of `text` the bytes before `from` show
    const char* cr = Find(from, end, '\r');
    const char* lf = Find(from, end, '\n');
    for (;;) {
        const char* lineBreak = std::min(cr, lf);
        const auto run = static_cast<std::size_t>(lineBreak - from);
        const std::size_t left = text.size() - at;
        if (run >= left) {
            if (std::memcmp(from, text.data() + at, left) != 0) return std::nullopt;
            return static_cast<std::size_t>(from - begin) + left;
        }
        if (std::memcmp(from, text.data() + at, run) != 0) return std::nullopt;
        at += run;
        if (lineBreak == end) return std::nullopt;  // the bytes end before the text does
        if (text.size() - at < 2 || text[at] != '\r' || text[at + 1] != '\n') return std::nullopt;
        at += 2;
        from = lineBreak + 1;
        if (lineBreak == cr && from != end && *from == '\n') ++from;  // CR LF is one break
        if (cr < from) cr = Find(from, end, '\r');
        if (lf < from) lf = Find(from, end, '\n');
    }
}

std::size_t ShownSize(std::string_view raw)
{
    // Every lone break shows one byte longer; a CR LF pair shows as it stands.
    std::size_t size = raw.size();
    const char* const end = raw.data() + raw.size();
    for (const char* at = raw.data(); (at = Find(at, end, '\r')) != end; ++at)
        if (at + 1 == end || at[1] != '\n') ++size;
    for (const char* at = raw.data(); (at = Find(at, end, '\n')) != end; ++at)
        if (at == raw.data() || at[-1] != '\r') ++size;
    return size;
}

// From the end backwards, so that every byte is moved once and none is overwritten before it is
// read: each one goes to its place or after it.
void ShowInPlace(std::string& bytes, std::size_t from)
{
    const std::size_t old = bytes.size();
    const std::size_t shown = from + ShownSize(std::string_view(bytes).substr(from));
    if (shown == old) return;
    bytes.resize(shown);
    char* const data = bytes.data();
    std::size_t to = shown;
    bool lfNext = false;  // the byte after the one at `at`, as the file had it, is an LF
    for (std::size_t at = old; at-- > from;) {
        const char c = data[at];
        if (c == '\r') {
            if (!lfNext) data[--to] = '\n';
            data[--to] = '\r';
        } else if (c == '\n') {
            data[--to] = '\n';
            if (at == from || data[at - 1] != '\r') data[--to] = '\r';
        } else {
            data[--to] = c;
        }
        lfNext = c == '\n';
    }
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
