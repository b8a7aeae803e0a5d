#include "ui/history/LineIndex.h"

#include "text/ByteVectors.h"

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

using text::Bytes;
using text::LoadBytes;
using text::Words;

// How many bytes of `word` are 0xFF (the others being 0), without a population count: the
// portable x86-64 target has no instruction for it, and the library call costs as much as the
// rest of the scan.
std::size_t FullBytes(std::uint64_t word)
{
    return static_cast<std::size_t>(((word & 0x0101010101010101ull) * 0x0101010101010101ull) >> 56);
}

bool IsBreakAt(std::string_view text, std::size_t lf)
{
    return lf >= 1 && lf < text.size() && text[lf] == '\n' && text[lf - 1] == '\r';
}

}  // namespace

std::size_t LineStartBefore(std::string_view text, std::size_t byte)
{
    std::size_t end = std::min(byte, text.size());
    while (end > 0) {
        const std::size_t lf = text.substr(0, end).rfind('\n');
        if (lf == std::string_view::npos) return 0;
        if (IsBreakAt(text, lf)) return lf + 1;
        end = lf;
    }
    return 0;
}

std::size_t LineEndAfter(std::string_view text, std::size_t byte)
{
    std::size_t from = std::min(byte, text.size());
    while (from < text.size()) {
        const void* found = std::memchr(text.data() + from, '\r', text.size() - from);
        if (found == nullptr) break;
        const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (IsBreakAt(text, cr + 1)) return cr;
        from = cr + 1;
    }
    return text.size();
}

void LineIndex::Rebuild(std::string_view text)
{
    starts_.assign(1, 0);
    lineCount_ = 1;
    indexedSize_ = 0;
    Scan(text, 0);
}

void LineIndex::Extend(std::string_view text, std::size_t keptBytes)
{
    const std::size_t kept = std::min({keptBytes, indexedSize_, text.size()});
    if (kept < indexedSize_) {
        // Forget the lines that began after the kept bytes: go back to the last start kept at or
        // before them, which the change cannot have moved, and count again from there.
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), kept);
        starts_.erase(after, starts_.end());
        lineCount_ = (starts_.size() - 1) * kStride + 1;
        Scan(text, starts_.back());
        return;
    }
    Scan(text, indexedSize_);
}

void LineIndex::AddLineStart(std::size_t start)
{
    if (lineCount_ % kStride == 0) starts_.push_back(static_cast<std::uint32_t>(start));
    ++lineCount_;
}

// A line break is an LF after a CR: at every position "an LF here and a CR just before" is tested
// for sixteen positions at once, and only blocks where a kept line start falls are looked at a
// byte at a time. A text of chat lines is indexed at about the speed of reading it.
void LineIndex::Scan(std::string_view text, std::size_t from)
{
    const char* const data = text.data();
    std::size_t at = std::max<std::size_t>(from, 1);  // an LF at 0 has no CR before it
    for (; at + sizeof(Bytes) <= text.size(); at += sizeof(Bytes)) {
        const Bytes here = LoadBytes(data + at);
        const Bytes before = LoadBytes(data + at - 1);
        const Words found = reinterpret_cast<Words>((here == '\n') & (before == '\r'));
        if ((found[0] | found[1]) == 0) continue;
        const std::size_t count = FullBytes(found[0]) + FullBytes(found[1]);
        const std::size_t sinceKept = lineCount_ % kStride;
        if (sinceKept != 0 && sinceKept + count < kStride) {
            lineCount_ += count;
            continue;
        }
        for (std::size_t i = at; i < at + sizeof(Bytes); ++i)
            if (data[i] == '\n' && data[i - 1] == '\r') AddLineStart(i + 1);
    }
    for (; at < text.size(); ++at)
        if (data[at] == '\n' && data[at - 1] == '\r') AddLineStart(at + 1);
    indexedSize_ = text.size();
}

std::size_t LineIndex::CharacterAt(std::string_view text, std::size_t byte) const
{
    byte = std::min({byte, indexedSize_, text.size()});
    const auto kept = std::upper_bound(starts_.begin(), starts_.end(), byte) - 1;
    std::size_t breaks = static_cast<std::size_t>(kept - starts_.begin()) * kStride;
    // The breaks between that line start and the byte: their LFs lie before it.
    for (std::size_t from = *kept; from < byte;) {
        const void* found = std::memchr(text.data() + from, '\n', byte - from);
        if (found == nullptr) break;
        const auto lf = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (IsBreakAt(text, lf)) ++breaks;
        from = lf + 1;
    }
    return byte - breaks;
}

std::size_t LineIndex::ByteAt(std::string_view text, std::size_t character) const
{
    const std::size_t size = std::min(indexedSize_, text.size());
    // Line kStride * k begins at character starts_[k] - kStride * k; these grow with k.
    std::size_t low = 0, high = starts_.size();
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        if (starts_[middle] - middle * kStride <= character)
            low = middle;
        else
            high = middle;
    }
    std::size_t start = starts_[low];
    std::size_t line = low * kStride;
    for (;;) {
        const std::size_t first = start - line;  // the line's first character
        const std::size_t end = LineEndAfter(text.substr(0, size), start);
        if (character <= first + (end - start) || end >= size)
            return std::min(start + (character - first), end);
        start = end + 2;
        ++line;
    }
}

}  // namespace ui
