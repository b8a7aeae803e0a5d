#pragma once
// Splits what arrives on a descriptor (standard input, a terminal) into lines as they arrive:
// each ended by LF or CR LF, the last one perhaps by the end of input alone.
#include <string>

namespace cli {

class LineReader {
public:
    // Takes what one read() of `fd` gives; false at the end of input.
    bool ReadFrom(int fd);
    // The next whole line, without its break, when one is there.
    bool Next(std::string& line);

private:
    std::string pending_;
    bool ended_ = false;
};

}  // namespace cli
