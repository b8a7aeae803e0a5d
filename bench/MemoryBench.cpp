// Peak memory of the main window holding a history of the given size, one size per process:
//   korvel_memory_bench <bytes>
// prints the process's peak resident size (VmHWM) and its resident size at the end (VmRSS), in
// KiB, after the window has read the history, taken an unchanged tick, a tick with one line added,
// and shown the history's last line. Run once with 0 for the empty window; the difference is what
// the history costs.
//   korvel_memory_bench <bytes> core
// does the same reads with the chat core alone, no window: what the core's own buffers cost.
//   korvel_memory_bench <bytes> session
// starts a session first, as a user does (whole reads under both locks and the marker's append),
// then the same ticks: the window as the program runs it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QApplication>
#include <QKeyEvent>

#include "BenchFiles.h"
#include "BenchWindow.h"
#include "Unit1.h"
#include "chat/HistoryFile.h"
#include "ui/history/HistoryView.h"

namespace {

long StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

int CoreAlone(std::size_t bytes)
{
    bench::BenchFolder folder;
    chat::MainFields fields;
    fields.Path = folder.Slash();
    chat::HistoryFile file;
    try {
        bench::WriteChatLines(folder.HistoryFile(), bytes);
        file.ReadHistory(fields);
        file.ReadHistory(fields);
        folder.Append("QLX_file.txt", bench::NextLine());
        file.ReadHistory(fields);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::printf("%ld %ld\n", StatusKiB("VmHWM:"), StatusKiB("VmRSS:"));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[2] : "";
    if (argc != 2 && !(argc == 3 && (mode == "core" || mode == "session"))) {
        std::fprintf(stderr, "usage: %s <history bytes> [core|session]\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
    if (mode == "core") return CoreAlone(bytes);
    int qtArgc = 1;
    bench::StartOffscreenApplication(qtArgc, argv);
    bench::BenchWindow window;
    bench::WriteChatLines(window.HistoryFile(), bytes);
    if (mode == "session") window.StartSession();
    window.Tick();
    window.Tick();
    {
        std::ofstream(window.HistoryFile(), std::ios::binary | std::ios::app) << bench::NextLine();
    }
    window.Tick();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(window.Form().History, &end);
    QApplication::processEvents();
    if (!window.Failure().empty()) {
        std::fprintf(stderr, "%s\n", window.Failure().c_str());
        return 1;
    }
    std::printf("%ld %ld\n", StatusKiB("VmHWM:"), StatusKiB("VmRSS:"));
    return 0;
}
