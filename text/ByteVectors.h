#pragma once
// Sixteen bytes at a time, in the compiler's portable vectors (SSE2 on x86-64, NEON on ARM): for
// the passes over a whole history text that must cost little more than reading it once.
#include <cstdint>
#include <cstring>

namespace text {

using Bytes = unsigned char __attribute__((vector_size(16)));
using Words = std::uint64_t __attribute__((vector_size(16)));

// The sixteen bytes from `at`, wherever it is aligned.
inline Bytes LoadBytes(const char* at)
{
    Bytes bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

}  // namespace text
