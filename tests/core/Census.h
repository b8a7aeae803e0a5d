#pragma once
// What a shared history holds of the numbered lines that test senders (history_writer) sent, for
// the tests in which several computers send: each sender's numbers, and the lines that belong to
// nobody (torn, run together, or unknown).
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"

// The file's lines by its own rule: a line ends with CR LF, a lone CR or a lone LF; the last one
// may have none.
inline std::vector<std::string> LinesOf(const std::string& file)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < file.size(); ++i) {
        const char c = file[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// What the file holds of the senders' lines, and what does not belong there.
struct Census {
    std::map<std::string, std::vector<int>> bySender;
    std::vector<std::string> foreign;  // torn, run together, or unknown
};

inline Census Count(const std::string& file, const std::vector<std::string>& senders)
{
    Census census;
    for (const std::string& line : LinesOf(file)) {
        const auto colon = line.find(":  ");
        bool known = false;
        if (colon != std::string::npos) {
            const std::string name = line.substr(0, colon);
            const std::string number = line.substr(colon + 3);
            known = std::find(senders.begin(), senders.end(), name) != senders.end() &&
                    !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
            if (known) census.bySender[name].push_back(std::stoi(number));
        }
        if (!known) census.foreign.push_back(line);
    }
    return census;
}

// The numbers a sender printed, one for each line it was told it sent.
inline std::vector<int> Reported(const std::string& outFile)
{
    std::vector<int> numbers;
    std::istringstream in(ReadFile(outFile));
    for (int n; in >> n;) numbers.push_back(n);
    return numbers;
}

// How the lines one sender was told it sent (`reported`) stand in the file.
struct SenderLines {
    std::vector<int> there;  // its numbers in the file, in the file's order
    int lost = 0;            // reported, not there
    int twice = 0;           // there more than once
};

inline SenderLines LinesOfSender(const Census& census, const std::string& name,
                                 const std::vector<int>& reported)
{
    SenderLines lines;
    if (const auto found = census.bySender.find(name); found != census.bySender.end())
        lines.there = found->second;
    std::map<int, int> seen;
    for (int n : lines.there) ++seen[n];
    for (int n : reported) lines.lost += seen[n] == 0;
    for (const auto& [n, times] : seen) lines.twice += times > 1;
    return lines;
}
