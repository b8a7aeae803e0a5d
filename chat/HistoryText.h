#pragma once
// Rules for the history text itself, apart from any file.
#include <string>
#include <string_view>

namespace chat {

// Adds one line at the end of `text`: after an empty text or one ending in CR LF the line is
// followed by CR LF; otherwise CR LF goes before it and nothing after.
void AppendHistoryLine(std::string& text, std::string_view line);

// Makes `out` the history text that the file bytes `raw` show: only the text before the first NUL
// byte, with every lone CR and lone LF turned into CR LF. `out`'s capacity is reused. The
// common case, a file without lone breaks or NUL bytes, is one copy.
void ShownHistoryText(std::string_view raw, std::string& out);

} // namespace chat
