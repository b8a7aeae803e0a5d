#pragma once
// Text between the terminal and the history file. The terminal speaks the locale's encoding
// (UTF-8 in practice; the C locale's ASCII is taken as UTF-8, of which it is a part), the file
// Windows-1251, converted as the window converts what is typed into it: a character the code page
// lacks becomes "?".
//
// What reaches the terminal from the file is made harmless: a line anyone put into the file must
// not move the cursor, retitle the window or hide text. So every control character but the tab
// shows visibly, as "^[" for ESC, "^G" for BEL, "^M" for CR, "^?" for DEL; NUL as "␀" (where the
// locale has no such character, "^@"). Windows-1251 has no C1 controls: its bytes 0x80 to 0x9F
// are letters and signs, and show as such.
#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

class TerminalText {
public:
    // The encoding of the locale the program runs in (setlocale(LC_ALL, "") done before).
    static TerminalText FromLocale();
    explicit TerminalText(std::string codeset);

    struct Typed {
        std::string cp1251;
        std::size_t lacking = 0;  // characters Windows-1251 lacks, now "?"
    };
    // Text the user gave, in the locale's encoding.
    Typed ToCp1251(std::string_view typed) const;
    // Text the user gave, as UTF-8 (a folder's name).
    std::string ToUtf8(std::string_view typed) const;
    // A line of the history for the terminal: converted, its control characters shown.
    std::string Shown(std::string_view cp1251) const;
    // A message of the program's own (UTF-8) for the terminal.
    std::string Message(std::string_view utf8) const;

private:
    bool utf8_;
    std::string codeset_;
};

}  // namespace cli
