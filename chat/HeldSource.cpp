#include "chat/HeldSource.h"

#include "chat/HistoryReading.h"
#include "chat/HistoryText.h"

namespace chat {

namespace {

constexpr std::uint64_t kAfterCr = std::uint64_t{1} << 63;

// What a block shows of its own: an LF that completes the CR before the block shows nothing.
std::string_view OwnBytes(std::string_view block, bool afterCr)
{
    return afterCr && block.starts_with('\n') ? block.substr(1) : block;
}

}  // namespace

HeldSource HeldSource::Of(std::string_view bytes)
{
    HeldSource source;
    source.Extend(bytes);
    return source;
}

void HeldSource::Assign(std::string_view bytes)
{
    size_ = 0;
    blocks_.assign(1, 0);
    last_.clear();
    Extend(bytes);
}

// A block that the last bytes held began and the new ones end is the one put together.
void HeldSource::Extend(std::string_view added)
{
    const std::size_t region = TickReadStart(static_cast<std::size_t>(size_));
    const std::size_t size = static_cast<std::size_t>(size_) + added.size();
    const std::size_t newRegion = TickReadStart(size);
    std::string joined;
    const auto bytesAt = [&](std::size_t from, std::size_t length) -> std::string_view {
        const std::size_t inLast = from - region;
        if (inLast + length <= last_.size()) return std::string_view(last_).substr(inLast, length);
        if (inLast >= last_.size()) return added.substr(inLast - last_.size(), length);
        joined.assign(last_, inLast);
        joined.append(added.substr(0, length - joined.size()));
        return joined;
    };
    blocks_.reserve(newRegion / kSampleBlock + 1);
    for (std::size_t at = region; at < newRegion; at += kSampleBlock) {
        const std::uint64_t entry = blocks_.back();
        const std::string_view block = bytesAt(at, kSampleBlock);
        const std::uint64_t next =
            (entry & ~kAfterCr) + ShownSize(OwnBytes(block, (entry & kAfterCr) != 0));
        blocks_.push_back(next | (block.back() == '\r' ? kAfterCr : 0));
    }
    std::string last(bytesAt(newRegion, size - newRegion));
    last_.swap(last);
    size_ = size;
}

bool HeldSource::Shows(std::size_t at, std::string_view bytes, char before,
                       std::string_view text) const
{
    if (at % kSampleBlock != 0 || bytes.size() % kSampleBlock != 0) return false;
    for (std::size_t block = at / kSampleBlock, done = 0; done < bytes.size();
         ++block, done += kSampleBlock) {
        if (block + 1 >= blocks_.size()) return false;
        const bool afterCr = block > 0 && (done == 0 ? before : bytes[done - 1]) == '\r';
        if (afterCr != ((blocks_[block] & kAfterCr) != 0)) return false;
        const std::uint64_t from = blocks_[block] & ~kAfterCr;
        const std::uint64_t to = blocks_[block + 1] & ~kAfterCr;
        if (to < from || to > text.size()) return false;
        const std::string_view own = OwnBytes(bytes.substr(done, kSampleBlock), afterCr);
        const std::optional<std::size_t> end = EndOfShown(
            own, text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        if (end != own.size()) return false;
    }
    return true;
}

}  // namespace chat
