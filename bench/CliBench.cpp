// korvel-cli's file work against the window's and the bare system calls, in the same run: a
// follow tick on an unchanged history against the window's tick (CPU of the whole process, and
// the bytes read per tick), and a send against a bare open + lock + read of the last bytes +
// append + flush of the same file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "BenchFiles.h"
#include "BenchWindow.h"
#include "RatioTable.h"
#include "chat/HistoryFile.h"
#include "cli/Commands.h"
#include "cli/HistoryPrinter.h"

namespace {

using bench::BytesReadSoFar;

constexpr std::int64_t kMiB = 1024 * 1024;

void CountBytesPerTick(benchmark::State& state, std::int64_t before)
{
    state.counters["bytes_read_per_tick"] = benchmark::Counter(
        static_cast<double>(BytesReadSoFar() - before), benchmark::Counter::kAvgIterations);
}

// follow's tick, as it runs: the core's tick, and the printer told what changed (nothing).
void FollowTick(benchmark::State& state)
{
    bench::BenchFolder folder;
    folder.Write("QLX_file.txt", bench::ChatLines(static_cast<std::size_t>(state.range(0))));
    chat::MainFields fields;
    fields.Path = folder.Slash();
    chat::HistoryFile file;
    std::size_t printed = 0;
    cli::HistoryPrinter printer(cli::TerminalText("UTF-8"), false, 10,
                                [&](std::string_view bytes) { printed += bytes.size(); });
    try {
        file.ReadHistory(fields);
        printer.Start(file.Text());
        const std::int64_t before = BytesReadSoFar();
        for (auto _ : state) {
            const chat::HistoryMark mark = file.Mark();
            chat::HistoryReading result;
            file.FetchTick(fields, result);
            file.TakeIn(result);
            printer.Show(file.Text(), chat::ChangeBetween(mark, file.Mark(), file.Caret()));
        }
        CountBytesPerTick(state, before);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
    benchmark::DoNotOptimize(printed);
}

// The window's tick on the same history, through its handler, its file worker and its redraw.
void WindowTick(benchmark::State& state)
{
    bench::BenchWindow window;
    window.Folder().Write("share/QLX_file.txt",
                          bench::ChatLines(static_cast<std::size_t>(state.range(0))));
    window.Tick();
    const std::int64_t before = BytesReadSoFar();
    for (auto _ : state) {
        window.Tick();
        if (!window.Failure().empty()) {
            state.SkipWithError(window.Failure().c_str());
            return;
        }
    }
    CountBytesPerTick(state, before);
}

// One send as korvel-cli's file process makes it, a line each time.
void CliSend(benchmark::State& state)
{
    bench::BenchFolder folder;
    folder.Write("QLX_file.txt", bench::ChatLines(static_cast<std::size_t>(state.range(0))));
    chat::MainFields fields;
    fields.Path = folder.Slash();
    const cli::FileProcess::Handler send = cli::Appender(fields);
    for (auto _ : state) {
        const std::string line = bench::NextLine();
        const std::string failure = send(line.substr(0, line.size() - 2), [] {});
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
}

// The least such a send can do: open the file for appending, ask which file it is, take the
// exclusive lock, read its last block until a read returns nothing, write the line, have the
// file system confirm it (a flush, a close), close.
void BareOpenLockTailReadAppend(benchmark::State& state)
{
    bench::BenchFolder folder;
    folder.Write("QLX_file.txt", bench::ChatLines(static_cast<std::size_t>(state.range(0))));
    const std::string path = folder.HistoryFile();
    std::string buffer(4 * chat::kSampleBlock, '\0');
    for (auto _ : state) {
        const std::string line = bench::NextLine();
        const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        struct stat info = {};
        ::fstat(fd, &info);
        bench::LockWholeFile(fd, F_WRLCK, false);
        const auto start =
            static_cast<off_t>(chat::TickReadStart(static_cast<std::size_t>(info.st_size)));
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), start);
        const ssize_t after = ::pread(fd, buffer.data() + got, buffer.size() - got, start + got);
        benchmark::DoNotOptimize(after);
        const ssize_t put = ::write(fd, line.data(), line.size());
        benchmark::DoNotOptimize(put);
        ::fdatasync(fd);
        ::close(::dup(fd));
        ::close(fd);
    }
}

BENCHMARK(FollowTick)
    ->Arg(kMiB)
    ->Arg(15 * kMiB)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowTick)
    ->Arg(kMiB)
    ->Arg(15 * kMiB)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CliSend)->Arg(kMiB)->Arg(15 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareOpenLockTailReadAppend)->Arg(kMiB)->Arg(15 * kMiB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    bench::StartOffscreenApplication(argc, argv);
    using bench::Ratio;
    std::vector<Ratio> ratios;
    for (const std::string size : {"1048576", "15728640"}) {
        ratios.push_back({"follow tick / the window's tick, unchanged, " + size + " B",
                          "FollowTick/" + size + "/process_time",
                          "WindowTick/" + size + "/process_time", "<= 1", 1});
        ratios.push_back({"korvel-cli send / bare open + lock + tail read + append, " + size + " B",
                          "CliSend/" + size, "BareOpenLockTailReadAppend/" + size, "<= 1.5", 1.5});
    }
    return bench::RunWithRatios(argc, argv, ratios);
}
