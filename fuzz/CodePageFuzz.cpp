// Windows-1251 to UTF-8 and back. Any bytes are Windows-1251 text: the UTF-8 made of them is
// well formed and converts back to the same bytes, except 0x98, which has no character and comes
// back as "?". Any bytes taken as UTF-8 give at most as many Windows-1251 bytes, and plain ASCII
// passes unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Check.h"
#include "support/Reference.h"
#include "platform/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string utf8 = platform::Cp1251ToUtf8(bytes);
    FUZZ_CHECK(reference::IsUtf8(utf8));
    std::string expected = bytes;
    std::replace(expected.begin(), expected.end(), '\x98', '?');
    FUZZ_CHECK(platform::Utf8ToCp1251(utf8) == expected);

    const std::string cp1251 = platform::Utf8ToCp1251(bytes);
    FUZZ_CHECK(cp1251.size() <= bytes.size());
    FUZZ_CHECK(reference::IsUtf8(platform::Cp1251ToUtf8(cp1251)));
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) FUZZ_CHECK(cp1251 == bytes);
    return 0;
}
