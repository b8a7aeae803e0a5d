// Peak memory of the main window holding a history of the given size, one size per process:
//   korvel_memory_bench <bytes>
// prints the process's peak resident size (VmHWM) in KiB after the window has read the history,
// taken an unchanged tick and a tick with one line added. Run once with 0 for the empty window;
// the difference is what the history costs.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchFiles.h"
#include "BenchWindow.h"

namespace {

long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <history bytes>\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
    bench::StartOffscreenApplication(argc, argv);
    bench::BenchWindow window;
    bench::WriteChatLines(window.HistoryFile(), bytes);
    window.Tick();
    window.Tick();
    {
        std::ofstream(window.HistoryFile(), std::ios::binary | std::ios::app) << bench::NextLine();
    }
    window.Tick();
    if (!window.Failure().empty()) {
        std::fprintf(stderr, "%s\n", window.Failure().c_str());
        return 1;
    }
    std::printf("%ld\n", PeakKiB());
    return 0;
}
