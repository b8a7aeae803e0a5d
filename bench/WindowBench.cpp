// The refresh tick through the main window on the offscreen platform: the handler, the core's
// read, the history area's update and the redraw that follows. A tick that finds one line added
// must cost about what an unchanged tick costs; taking a whole history, a line of a mebibyte
// without a blank, or going to the last line with ctrl+End must cost no more than a handful of
// unchanged ticks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstdio>
#include <string>

#include "BenchFiles.h"
#include "BenchWindow.h"
#include "RatioTable.h"
#include "Unit1.h"
#include "ui/history/HistoryView.h"

namespace {

using bench::BenchWindow;

constexpr std::int64_t kMiB = 1024 * 1024;

// A window that has read a history of the benchmark's size once.
struct LoadedWindow {
    explicit LoadedWindow(benchmark::State& state)
        : text(bench::ChatLines(static_cast<std::size_t>(state.range(0))))
    {
        Folder().Write("share/QLX_file.txt", text);
        window.Tick();
    }
    const bench::BenchFolder& Folder() const { return window.Folder(); }
    // False, with the benchmark stopped, when the tick failed.
    bool Tick(benchmark::State& state)
    {
        window.Tick();
        if (window.Failure().empty()) return true;
        state.SkipWithError(window.Failure().c_str());
        return false;
    }
    BenchWindow window;
    std::string text;
};

void WindowUnchangedTick(benchmark::State& state)
{
    LoadedWindow loaded(state);
    for (auto _ : state)
        if (!loaded.Tick(state)) break;
}

void WindowAppendedTick(benchmark::State& state)
{
    LoadedWindow loaded(state);
    // A few ticks first: the buffers double their room on the first growths, once, and a session
    // then runs long on them.
    for (int warmUp = 0; warmUp < 3; ++warmUp) {
        loaded.Folder().Append("share/QLX_file.txt", bench::NextLine());
        if (!loaded.Tick(state)) return;
    }
    bench::Growth growth(loaded.text.size());
    for (auto _ : state) {
        state.PauseTiming();
        growth.Add(
            loaded.Folder(), loaded.text, [&] { loaded.Tick(state); }, "share/QLX_file.txt");
        state.ResumeTiming();
        if (!loaded.Tick(state)) break;
    }
}

// The file changed in its last line: the tick's tail read sees other bytes than it knew, so the
// whole text is read the long way and the history area takes it whole. (A change of the first
// byte alone is seen only by the tick's periodic whole read.)
void WindowReplacedTick(benchmark::State& state)
{
    LoadedWindow loaded(state);
    char first = 'A';
    for (auto _ : state) {
        state.PauseTiming();
        std::FILE* file = std::fopen(loaded.window.HistoryFile().c_str(), "r+b");
        std::fseek(file, -3, SEEK_END);  // before the last CR LF
        std::fputc(first, file);
        std::fclose(file);
        first = first == 'A' ? 'B' : 'A';
        state.ResumeTiming();
        if (!loaded.Tick(state)) break;
    }
}

// A tick that brings one line of a mebibyte without a blank (a pasted blob, a hostile peer) after
// a cleared history, so that it shows right under the first line: added to the file (range 1 = 0)
// or as the whole new file (1).
void WindowLongLineTick(benchmark::State& state)
{
    BenchWindow window;
    const std::string cleared = "{ \xce\xf7\xe8\xf9\xe5\xed\xee 9:41:07-12.03.2026-Bench }\r\n";
    const std::string blob(static_cast<std::size_t>(state.range(0)), 'x');
    const bool whole = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.Folder().Write("share/QLX_file.txt", whole ? "x" : cleared);
        window.Tick();
        if (whole)
            window.Folder().Write("share/QLX_file.txt", blob + "\r\n");
        else
            window.Folder().Append("share/QLX_file.txt", blob + "\r\n");
        state.ResumeTiming();
        window.Tick();
        if (!window.Failure().empty()) {
            state.SkipWithError(window.Failure().c_str());
            break;
        }
    }
}

// ctrl+End in the history area, from its first line to its last, drawn.
void WindowCtrlEnd(benchmark::State& state)
{
    LoadedWindow loaded(state);
    ui::HistoryView& history = *loaded.window.Form().History;
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(&history, &event);
        QApplication::processEvents();
    };
    for (auto _ : state) {
        state.PauseTiming();
        press(Qt::Key_Home);
        state.ResumeTiming();
        press(Qt::Key_End);
        if (history.Caret() != loaded.text.size()) {
            state.SkipWithError("ctrl+End did not reach the end");
            break;
        }
    }
}

// The file work of a tick runs on the window's file worker: each figure is the CPU time of the
// whole process, every thread of it.
BENCHMARK(WindowUnchangedTick)
    ->Arg(kMiB)
    ->Arg(10 * kMiB)
    ->Arg(15 * kMiB)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowAppendedTick)
    ->Arg(kMiB)
    ->Arg(10 * kMiB)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowReplacedTick)
    ->Arg(kMiB)
    ->Arg(10 * kMiB)
    ->Arg(15 * kMiB)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowLongLineTick)
    ->Args({kMiB, 0})
    ->Args({kMiB, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowCtrlEnd)->Arg(15 * kMiB)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
// The largest history the window takes: the unchanged tick and taking it whole, in absolute terms.
BENCHMARK(WindowUnchangedTick)
    ->Arg(64 * kMiB - 4096)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(WindowReplacedTick)
    ->Arg(64 * kMiB - 4096)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    bench::StartOffscreenApplication(argc, argv);
    using bench::Ratio;
    // As the library names a benchmark that measures the process's CPU time.
    const auto Measured = [](const std::string& name) { return name + "/process_time"; };
    std::vector<Ratio> ratios;
    for (const char* size : {"1048576", "10485760"}) {
        const bool targeted = std::string(size) == "10485760";
        ratios.push_back(
            {std::string("window: whole history taken / unchanged tick, ") + size + " B",
             Measured(std::string("WindowReplacedTick/") + size),
             Measured(std::string("WindowUnchangedTick/") + size), "", 0});
        ratios.push_back(
            {std::string("window: tick after one line / unchanged tick, ") + size + " B",
             Measured(std::string("WindowAppendedTick/") + size),
             Measured(std::string("WindowUnchangedTick/") + size), targeted ? "<= 2" : "",
             targeted ? 2.0 : 0});
    }
    ratios.push_back({"window: whole history taken / unchanged tick, 15728640 B",
                      Measured("WindowReplacedTick/15728640"),
                      Measured("WindowUnchangedTick/15728640"), "<= 20", 20});
    ratios.push_back({"window: tick adding a 1 MiB line / unchanged tick, 1 MiB",
                      Measured("WindowLongLineTick/1048576/0"),
                      Measured("WindowUnchangedTick/1048576"), "<= 20", 20});
    ratios.push_back({"window: tick bringing a 1 MiB line whole / unchanged tick, 1 MiB",
                      Measured("WindowLongLineTick/1048576/1"),
                      Measured("WindowUnchangedTick/1048576"), "<= 20", 20});
    ratios.push_back({"window: ctrl+End first to last line / unchanged tick, 15 MiB",
                      Measured("WindowCtrlEnd/15728640"), Measured("WindowUnchangedTick/15728640"),
                      "<= 20", 20});
    return bench::RunWithRatios(argc, argv, ratios);
}
