#pragma once
// The rule that keeps a text on one line, shared by every line the program writes: the history's
// lines, the settings file's lines, and the window's one-line fields.
#include <string>
#include <string_view>

namespace platform {

// `text` as one line: every line break (CR LF, a lone CR, a lone LF) becomes one space, and NUL
// bytes are dropped, so that a NUL cannot cut the text short for a reader that stops at one.
std::string OneLine(std::string_view text);

}  // namespace platform
