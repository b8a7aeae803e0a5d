#pragma once
// Reads back a history file written by history_writer senders ("name:  number" lines) and checks
// it against what each sender printed.
//
// A line ends with CR LF, or with a CR or an LF alone, and the file's last line may have no break
// at all: an instance that finds the file ending without a break puts one before its line instead
// of after it.
//
// A sender killed in the middle of writing may leave part of its line behind: a share's client
// can split one write into several requests to the server (smbnetfs sends at most a page at a
// time, so a line that crosses a 4 KiB boundary goes in two), and a process killed between them
// never sends the rest. That line was never reported sent; what it leaves is that sender's one
// unreported line, cut short, and the next line is then put after a break of its own.
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The file's lines, without their breaks.
inline std::vector<std::string> SplitHistoryLines(const std::string& file)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t end = file.find_first_of("\r\n", start);
        lines.push_back(
            file.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + (file.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

struct SentLineCheck {
    std::vector<std::string> defects;
    int whole = 0;     // lines that are a sender's whole line
    int cutShort = 0;  // lines that killed senders left cut short
};

// Checks the file's lines against what each sender printed (name to the numbers, in order). Every
// printed line must be in the file exactly once, whole, in the sender's order. Beyond them a
// sender may have left one more line (written, but killed before it could say so), whole or cut
// short; nothing else may be there.
inline SentLineCheck CheckSentLines(const std::vector<std::string>& lines,
                                    const std::map<std::string, std::vector<int>>& printed)
{
    SentLineCheck check;
    // The line each sender was writing when it was killed.
    auto unreportedLine = [&](const std::string& name) {
        const std::vector<int>& numbers = printed.at(name);
        return name + ":  " + std::to_string(numbers.empty() ? 0 : numbers.back() + 1);
    };
    auto cutFrom = [](const std::string& part, const std::string& line) {
        return !part.empty() && part.size() < line.size() &&
               line.compare(0, part.size(), part) == 0;
    };

    // Each line's sender and number, where it reads as a whole line of a known sender.
    std::map<std::string, std::vector<std::size_t>> linesOf;  // sender: indexes into `lines`
    std::vector<int> numberAt(lines.size(), -1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t colon = line.find(":  ");
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        const std::string number = line.substr(colon + 3);
        if (!printed.contains(name) || number.empty() || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        numberAt[i] = std::stoi(number);
        linesOf[name].push_back(i);
    }
    // A sender's last line may be its unreported line cut inside the number, and so look whole
    // ("r1s2:  1" of "r1s2:  12"): no whole line of it can be a part of the line after its last.
    std::vector<bool> cut(lines.size(), false);
    for (auto& [name, at] : linesOf) {
        if (cutFrom(lines[at.back()], unreportedLine(name))) {
            cut[at.back()] = true;
            at.pop_back();
        }
    }

    std::map<std::string, bool> leftOne;  // senders whose unreported line is in the file
    for (const auto& [name, numbers] : printed) {
        std::vector<int> inFile;
        for (std::size_t i : linesOf[name]) inFile.push_back(numberAt[i]);
        check.whole += static_cast<int>(inFile.size());
        std::string problems;
        for (std::size_t i = 1; i < inFile.size(); ++i)
            if (inFile[i] <= inFile[i - 1])
                problems += " out of order or twice: " + std::to_string(inFile[i]) + ";";
        std::size_t next = 0;
        for (int number : numbers) {
            while (next < inFile.size() && inFile[next] < number) ++next;
            if (next == inFile.size() || inFile[next] != number)
                problems += " lost: " + std::to_string(number) + ";";
        }
        const std::size_t unreported = inFile.size() - std::min(inFile.size(), numbers.size());
        if (unreported > 1) problems += " " + std::to_string(unreported) + " lines never reported;";
        if (!problems.empty()) check.defects.push_back("sender " + name + ":" + problems);
        leftOne[name] = unreported == 1;
    }

    // Every other line is the cut-short last line of a sender that left no other unreported line,
    // after all of that sender's whole lines.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (numberAt[i] >= 0 && !cut[i]) continue;
        bool claimed = false;
        for (const auto& [name, numbers] : printed) {
            const std::vector<std::size_t>& at = linesOf[name];
            if (leftOne[name] || (!at.empty() && at.back() > i) ||
                !cutFrom(lines[i], unreportedLine(name)))
                continue;
            leftOne[name] = true;
            claimed = true;
            break;
        }
        if (claimed)
            ++check.cutShort;
        else
            check.defects.push_back("a line no sender wrote: \"" + lines[i] + "\"");
    }
    return check;
}
