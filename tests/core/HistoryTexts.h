#pragma once
// Histories for the tests of reading the history file: numbered chat lines, and the text a file's
// bytes show.
#include <string>

#include "chat/HistoryText.h"

// A history of `count` lines, each ended by `lineBreak`: some kilobytes for a few hundred.
inline std::string Lines(int count, const std::string& lineBreak = "\r\n")
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "Gurvo:  line " + std::to_string(i) + lineBreak;
    return text;
}

inline std::string Shown(const std::string& raw)
{
    std::string shown;
    chat::ShownHistoryText(raw, shown);
    return shown;
}
