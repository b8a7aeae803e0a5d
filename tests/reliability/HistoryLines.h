#pragma once
// Reads back a history file written by history_writer senders ("name:  number" lines), to tell
// which sender's lines are there, and whether any line is torn.
#include <map>
#include <string>
#include <vector>

struct SentLines {
    std::map<std::string, std::vector<int>> bySender;  // the numbers, in file order
    std::vector<std::string> defects;                  // torn or foreign lines, lone breaks
    int total = 0;
};

inline SentLines ParseSentLines(const std::string& file)
{
    SentLines result;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t end = file.find("\r\n", start);
        if (end == std::string::npos) {
            result.defects.push_back("no CR LF after the last line: " + file.substr(start));
            break;
        }
        const std::string line = file.substr(start, end - start);
        start = end + 2;
        const std::size_t colon = line.find(":  ");
        const std::string number = colon == std::string::npos ? "" : line.substr(colon + 3);
        if (number.empty() || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string::npos ||
            line.find_first_of("\r\n") != std::string::npos) {
            result.defects.push_back("a torn line: " + line);
            continue;
        }
        result.bySender[line.substr(0, colon)].push_back(std::stoi(number));
        ++result.total;
    }
    return result;
}
