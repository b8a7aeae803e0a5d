// The refresh period typed into Edit1 against a model built on strtoll and strtoul: the same
// number for every text the model takes, and the stated message for every other.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Check.h"
#include "support/Reference.h"
#include "chat/Period.h"
#include "platform/CodePage.h"
#include "platform/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = reference::Period(text);
    try {
        const std::int32_t got = chat::ParsePeriod(text);
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(got == *expected);
    } catch (const platform::Failure& failure) {
        FUZZ_CHECK(!expected.has_value());
        // The message shows the text as the user typed it, in UTF-8; it is a C string, so a NUL
        // in the text (which no field can hold) ends it there.
        const std::string message =
            "'" + platform::Cp1251ToUtf8(text) + "' is not a valid integer value";
        FUZZ_CHECK(failure.what() == message.substr(0, message.find('\0')));
    }
    return 0;
}
