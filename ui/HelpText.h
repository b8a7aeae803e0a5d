#pragma once
// The About window's help text, line by line, exactly as the author wrote it: his spelling slips,
// the trailing spaces and the runs of spaces after the version numbers are part of it.
#include <array>
#include <string_view>

namespace ui {

// 44 lines of UTF-8 text, without line breaks.
const std::array<std::string_view, 44>& HelpLines();

}  // namespace ui
