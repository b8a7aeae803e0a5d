#pragma once
// Rules for the history text itself, apart from any file.
#include <string>
#include <string_view>

namespace chat {

// Adds one line at the end of `text`: after an empty text or one ending in CR LF the line is
// followed by CR LF; otherwise CR LF goes before it and nothing after.
void AppendHistoryLine(std::string& text, std::string_view line);

// Whether the file bytes `raw` show as they stand: every CR followed by LF and every LF preceded by
// CR. One pass over the bytes, several at a time.
bool ShowsAsIs(std::string_view raw);

// Makes `out` the history text that the file bytes `raw` show: all of them, every lone CR and lone
// LF turned into CR LF. A NUL byte stays in the text (the history area shows it as a mark): a
// NUL in the file must not hide the lines after it. `out`'s capacity is reused.
void ShownHistoryText(std::string_view raw, std::string& out);

} // namespace chat
