#pragma once
// What the history text keeps of the file's bytes it was taken from when those differ from it (a
// file with lone CR or LF breaks, which the text shows as CR LF): not a copy of them, which would
// double what a long history costs, but what a tick compares with the file. Their size; their
// last bytes, which the tick reads again; and where each kSampleBlock block of them begins in the
// text, so that a sampled block of the file is compared with what the text shows of it, byte for
// byte, with nothing but the text kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

class HeldSource {
public:
    // The file's bytes `bytes`, all of them.
    static HeldSource Of(std::string_view bytes);
    // Makes it `bytes`, reusing its own memory.
    void Assign(std::string_view bytes);
    // The file grew by `bytes` after those held.
    void Extend(std::string_view bytes);

    std::uint64_t Size() const { return size_; }
    // The held bytes from TickReadStart(Size()) on.
    const std::string& Last() const { return last_; }
    // Whether the file's bytes `bytes`, read from `at` (a multiple of kSampleBlock, before the
    // last bytes), show what `text` shows there: they are, as far as the history text can tell,
    // the bytes held. `before` is the file's byte before them (any when `at` is 0): whether an LF
    // they begin with completes a break or is one of its own.
    bool Shows(std::size_t at, std::string_view bytes, char before, std::string_view text) const;

private:
    std::uint64_t size_ = 0;
    // One for each block up to the one where the last bytes begin: where it begins in the text,
    // and in the top bit, whether the byte before it is a CR (an LF that begins the block then
    // completes that break, and shows nothing of its own).
    std::vector<std::uint64_t> blocks_ = {0};
    std::string last_;
};

}  // namespace chat
