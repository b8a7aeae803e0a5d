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

}  // namespace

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

std::string AppendedBytes(std::string_view raw, std::string_view line)
{
    std::string bytes;
    const bool atLineStart = raw.empty() || raw.back() == '\r' || raw.back() == '\n';
    if (atLineStart) {
        bytes.append(line);
        bytes.append("\r\n");
    } else {
        bytes.append("\r\n");
        bytes.append(line);
    }
    return bytes;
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

// Sixteen bytes at a time are compared as they stand (a CR LF pair shows as itself); where they
// part, a lone break in the bytes must meet the CR LF it shows. A history of lone LFs then costs
// a vector compare per sixteen bytes and a few tests per line, close to comparing it once.
std::optional<std::size_t> EndOfShown(std::string_view raw, std::string_view text)
{
    // What bytes show never ends inside a break: every CR in it is followed by an LF.
    if (text.ends_with('\r')) return std::nullopt;
    const char* const r = raw.data();
    const char* const t = text.data();
    const std::size_t n = raw.size();
    const std::size_t m = text.size();
    std::size_t i = 0;  // in raw
    std::size_t j = 0;  // in text
    for (;;) {
        while (i + sizeof(Bytes) <= n && j + sizeof(Bytes) <= m) {
            const Words same = reinterpret_cast<Words>(LoadBytes(r + i) == LoadBytes(t + j));
            if ((same[0] & same[1]) == ~std::uint64_t{0}) {
                i += sizeof(Bytes);
                j += sizeof(Bytes);
                continue;
            }
            const std::size_t equal =
                same[0] != ~std::uint64_t{0}
                    ? static_cast<std::size_t>(__builtin_ctzll(~same[0])) / 8
                    : 8 + static_cast<std::size_t>(__builtin_ctzll(~same[1])) / 8;
            i += equal;
            j += equal;
            break;
        }
        while (i < n && j < m && r[i] == t[j]) {
            ++i;
            ++j;
        }
        if (j == m) return i;
        // A lone CR, just met as the CR of the text's CR LF.
        if (i > 0 && r[i - 1] == '\r' && t[j] == '\n' && (i == n || r[i] != '\n')) {
            ++j;
            continue;
        }
        if (i == n) return std::nullopt;  // the bytes end before the text does
        // A lone LF, where the text has its CR LF.
        if (r[i] == '\n' && (i == 0 || r[i - 1] != '\r') && m - j >= 2 && t[j] == '\r' &&
            t[j + 1] == '\n') {
            ++i;
            j += 2;
            continue;
        }
        return std::nullopt;
    }
}

// Every lone break shows one byte longer; a CR LF pair shows as it stands. Counted sixteen bytes
// at a time, each against the bytes one before and one after it.
std::size_t ShownSize(std::string_view raw)
{
    const char* const d = raw.data();
    const std::size_t n = raw.size();
    const auto lone = [&](std::size_t at) {
        if (d[at] == '\r') return at + 1 == n || d[at + 1] != '\n';
        return d[at] == '\n' && (at == 0 || d[at - 1] != '\r');
    };
    std::size_t breaks = n > 0 && lone(0) ? 1 : 0;
    // Each lane counts its own breaks, up to 255 before they are added up.
    Bytes counts = {};
    int rounds = 0;
    const auto addUp = [&] {
        for (std::size_t lane = 0; lane < sizeof(Bytes); ++lane) breaks += counts[lane];
        counts = Bytes{};
        rounds = 0;
    };
    std::size_t at = 1;
    for (; at + sizeof(Bytes) + 1 <= n; at += sizeof(Bytes)) {
        const Bytes here = LoadBytes(d + at);
        const auto found = ((here == '\r') & ~(LoadBytes(d + at + 1) == '\n')) |
                           ((here == '\n') & ~(LoadBytes(d + at - 1) == '\r'));
        counts -=
            reinterpret_cast<Bytes>(found);  // a lane found is all ones: minus one is plus one
        if (++rounds == 255) addUp();
    }
    addUp();
    for (; at < n; ++at)
        if (lone(at)) ++breaks;
    return n + breaks;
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

}  // namespace chat
