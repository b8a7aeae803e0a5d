/*
 * Gathers a descriptor's bytes in pending_ and cuts lines from its front; Next is called until it
 * gives false, both before each ReadFrom and once more after the end.
 */
#include "cli/LineReader.h"

#include <unistd.h>

#include <cerrno>

namespace cli {

bool LineReader::ReadFrom(int fd)
{
    char buffer[65536];
    ssize_t got;
    do {
        got = read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool LineReader::Next(std::string& line)
{
    const std::size_t lineBreak = pending_.find('\n');
    if (lineBreak == std::string::npos) {
        // Before the end a partial line waits for more bytes; after it, "ab" without a break is
        // the last line.
        if (!ended_ || pending_.empty()) return false;
        line.swap(pending_);
        pending_.clear();
    } else {
        line.assign(pending_, 0, lineBreak);
        pending_.erase(0, lineBreak + 1);
    }
    if (line.ends_with('\r')) line.pop_back();
    return true;
}

}  // namespace cli
