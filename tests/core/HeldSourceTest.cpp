#include <gtest/gtest.h>

#include <string>

#include "HistoryTexts.h"
#include "chat/HeldSource.h"
#include "chat/HistoryFile.h"

namespace {

using chat::HeldSource;
using chat::kSampleBlock;

// Files with lone breaks, a CR LF pair across two blocks among them, and a NUL.
std::string Straddling()
{
    std::string bytes = Lines(1200, "\n");
    bytes.insert(kSampleBlock - 1, "\r\n");
    bytes.insert(3 * kSampleBlock - 1, "\r");  // a lone CR at a block's end
    bytes[2 * kSampleBlock] = '\n';            // a lone LF at a block's start
    bytes[5 * kSampleBlock + 7] = '\0';
    return bytes;
}

// Every block before the last bytes is told apart from the same block with one byte changed,
// whether the record was made at once or grew a piece at a time, as ticks and sends grow it.
TEST(HeldSource, TellsEachBlockHeldFromOneChanged)
{
    const std::string bytes = Straddling();
    const std::string text = Shown(bytes);
    HeldSource grown = HeldSource::Of(bytes.substr(0, 100));
    for (std::size_t at = 100; at < bytes.size(); at += 777) grown.Extend(bytes.substr(at, 777));
    for (const HeldSource& held : {HeldSource::Of(bytes), grown}) {
        ASSERT_EQ(held.Size(), bytes.size());
        EXPECT_EQ(held.Last(), bytes.substr(chat::TickReadStart(bytes.size())));
        const std::size_t region = chat::TickReadStart(bytes.size());
        EXPECT_TRUE(held.Shows(0, bytes.substr(0, region), '\0', text));
        for (std::size_t at = 0; at < region; at += kSampleBlock) {
            const std::string block = bytes.substr(at, kSampleBlock);
            const char before = at > 0 ? bytes[at - 1] : '\0';
            EXPECT_TRUE(held.Shows(at, block, before, text)) << "block at " << at;
            for (const std::size_t in : {std::size_t{0}, std::size_t{1}, kSampleBlock - 1}) {
                std::string changed = block;
                changed[in] = changed[in] == 'x' ? 'y' : 'x';
                EXPECT_FALSE(held.Shows(at, changed, before, text))
                    << "block at " << at << ", byte " << in;
            }
        }
        // The CR before the block that begins with its LF made an LF: the block before still
        // shows a break where it did, but this LF is now a break of its own.
        EXPECT_FALSE(
            held.Shows(kSampleBlock, bytes.substr(kSampleBlock, kSampleBlock), '\n', text));
    }
}

}  // namespace
