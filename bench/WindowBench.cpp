// The refresh tick through the main window on the offscreen platform: the handler, the core's
// read, the history area's update and the redraw that follows. A tick that finds one line added
// must cost about what an unchanged tick costs, and far less than replacing the area's text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "BenchFiles.h"
#include "BenchWindow.h"
#include "RatioTable.h"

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
        growth.Add(loaded.Folder(), loaded.text, [&] { loaded.Tick(state); },
                   "share/QLX_file.txt");
        state.ResumeTiming();
        if (!loaded.Tick(state)) break;
    }
}

// The file changed in its first byte: the whole text is read the long way and the history area
// takes it whole.
void WindowReplacedTick(benchmark::State& state)
{
    LoadedWindow loaded(state);
    char first = 'A';
    for (auto _ : state) {
        state.PauseTiming();
        std::FILE* file = std::fopen(loaded.window.HistoryFile().c_str(), "r+b");
        std::fputc(first, file);
        std::fclose(file);
        first = first == 'A' ? 'B' : 'A';
        state.ResumeTiming();
        if (!loaded.Tick(state)) break;
    }
}

BENCHMARK(WindowUnchangedTick)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowAppendedTick)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowReplacedTick)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMicrosecond);
// For the choice of the capacity: how long the window takes a whole text of this size.
BENCHMARK(WindowReplacedTick)->Arg(4 * kMiB)->Arg(15 * kMiB)->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    bench::StartOffscreenApplication(argc, argv);
    using bench::Ratio;
    std::vector<Ratio> ratios;
    for (const char* size : {"1048576", "10485760"}) {
        const bool targeted = std::string(size) == "10485760";
        ratios.push_back({std::string("window: tick after one line / unchanged tick, ") + size + " B",
                          std::string("WindowAppendedTick/") + size,
                          std::string("WindowUnchangedTick/") + size, targeted ? "<= 2" : "",
                          targeted ? 2.0 : 0});
        ratios.push_back({std::string("window: full replacement / tick after one line, ") + size +
                              " B",
                          std::string("WindowReplacedTick/") + size,
                          std::string("WindowAppendedTick/") + size, targeted ? ">= 10" : "",
                          targeted ? 10.0 : 0, false});
    }
    return bench::RunWithRatios(argc, argv, ratios);
}
