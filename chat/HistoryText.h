#pragma once
// Rules for the history text itself, apart from any file.
#include <optional>
#include <string>
#include <string_view>

namespace chat {

// Adds one line at the end of `text`: after an empty text or one ending in CR LF the line is
// followed by CR LF; otherwise CR LF goes before it and nothing after.
void AppendHistoryLine(std::string& text, std::string_view line);

// The bytes that add `line` at the end of the file bytes `raw` by the same rule, said of the text
// they show: that text ends with CR LF exactly when their last byte is a CR or an LF.
std::string AppendedBytes(std::string_view raw, std::string_view line);

// Whether the file bytes `raw` show as they stand: every CR followed by LF and every LF preceded by
// CR. One pass over the bytes, several at a time.
bool ShowsAsIs(std::string_view raw);

// Makes `out` the history text that the file bytes `raw` show: all of them, every lone CR and lone
// LF turned into CR LF. A NUL byte stays in the text (the history area shows it as a mark): a
// NUL in the file must not hide the lines after it. `out`'s capacity is reused.
void ShownHistoryText(std::string_view raw, std::string& out);

// The same, in place from `from` on: `bytes` from there becomes what those bytes show on their
// own, with no second copy of them (a read buffer holds its file with room to spare, and the
// breaks a line gains mostly fit in it).
void ShowInPlace(std::string& bytes, std::size_t from = 0);

// How long the text is that `raw` shows (ShownHistoryText's, without making it).
std::size_t ShownSize(std::string_view raw);

// Where in the file bytes `raw` the history text `text` ends, when what they show begins with it:
// the bytes after that offset show what the file adds to the text. None when what they show does
// not begin with `text`. `text` is one that shows as it stands (every line break CR LF), as the
// history text always is. Made as it compares, so nothing of the history is copied.
std::optional<std::size_t> EndOfShown(std::string_view raw, std::string_view text);

}  // namespace chat
