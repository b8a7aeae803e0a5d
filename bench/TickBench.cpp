// The refresh tick and the send, in the core alone, each against the bare system calls that do
// the same work without the program around them. The tick and the send read only the file's last
// bytes and what follows them, whatever its line breaks; the whole read the tick falls back to
// when those differ is measured too, against a bare read of the whole file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchFiles.h"
#include "RatioTable.h"
#include "chat/HistoryFile.h"

namespace {

using bench::BenchFolder;
using bench::BytesReadSoFar;
using chat::HistoryChange;

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

// Runs one operation of the program; a failure (the file locked by someone else, the history
// over its capacity) stops the benchmark with its message.
template <class Operation>
bool Run(benchmark::State& state, Operation operation)
{
    try {
        operation();
        return true;
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return false;
    }
}

// Reads the whole file at `path` into `into`, which has its size.
ssize_t BareRead(const std::string& path, std::string& into)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = ::read(fd, into.data(), into.size());
    ::close(fd);
    return got;
}

// The physical limit of a tick: open the file, read it whole into a buffer of its size that is
// reused, compare it with the text held, close. The text held was read from the file too, as
// the window's copy is: two buffers alike in size and alignment, as in the tick.
void BareReadCompare(benchmark::State& state)
{
    BenchFolder folder;
    folder.Write("QLX_file.txt", bench::ChatLines(state.range(0)));
    const std::string path = folder.HistoryFile();
    std::string held(std::filesystem::file_size(path), '\0');
    BareRead(path, held);
    std::string buffer(held.size(), '\0');
    for (auto _ : state) {
        const ssize_t got = BareRead(path, buffer);
        bool same = got == static_cast<ssize_t>(held.size()) &&
                    std::memcmp(buffer.data(), held.data(), held.size()) == 0;
        benchmark::DoNotOptimize(same);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(held.size()));
}

// The physical limit of a tick that reads the last bytes again: open the file, ask which file it
// is (a file renamed over the history must not pass for it), take the shared lock, read from the
// overlap's start into a reused buffer until a read returns nothing (a size the system reports
// may be a cached one), compare with the text held, close.
void BareOpenLockReadOverlap(benchmark::State& state)
{
    BenchFolder folder;
    const std::string text = bench::ChatLines(state.range(0));
    folder.Write("QLX_file.txt", text);
    const std::string path = folder.HistoryFile();
    const std::size_t start = chat::TickReadStart(text.size());
    std::string buffer(4 * chat::kSampleBlock, '\0');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info = {};
        ::fstat(fd, &info);
        benchmark::DoNotOptimize(info.st_ino);
        bench::LockWholeFile(fd, F_RDLCK, false);
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(start));
        const ssize_t after =
            ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(start + got));
        bool same = after == 0 && got == static_cast<ssize_t>(text.size() - start) &&
                    std::memcmp(buffer.data(), text.data() + start, text.size() - start) == 0;
        benchmark::DoNotOptimize(same);
        ::close(fd);
    }
}

// A refresh tick that finds the file as it was, as the window runs it. Its sampled checks go at
// their rate in time, so at this pace they take a block now and then.
void UnchangedRefreshTick(benchmark::State& state, std::string_view lineBreak)
{
    BenchFolder folder;
    folder.Write("QLX_file.txt", bench::ChatLines(state.range(0), lineBreak));
    chat::MainFields fields;
    fields.Path = folder.Slash();
    chat::HistoryFile file;
    const auto tick = [&] {
        chat::HistoryReading result;
        file.FetchTick(fields, result);
        file.TakeIn(result);
    };
    if (!Run(state, tick)) return;
    const std::int64_t readBefore = BytesReadSoFar();
    for (auto _ : state) {
        const chat::HistoryMark before = file.Mark();
        if (!Run(state, tick)) break;
        if (chat::ChangeBetween(before, file.Mark(), file.Caret()).kind !=
            HistoryChange::Kind::None) {
            state.SkipWithError("the unchanged file read as changed");
            break;
        }
    }
    state.counters["bytes_read_per_tick"] = benchmark::Counter(
        static_cast<double>(BytesReadSoFar() - readBefore), benchmark::Counter::kAvgIterations);
}

void UnchangedRefreshTick(benchmark::State& state) { UnchangedRefreshTick(state, "\r\n"); }
// The same history with lone LFs for line breaks.
void UnchangedRefreshTickLf(benchmark::State& state) { UnchangedRefreshTick(state, "\n"); }

// A whole read that finds the file as it was: ReadHistory on a window's copy that already equals
// it, as a tick did before it read only the last bytes, and as the safety net still does.
void UnchangedTick(benchmark::State& state, std::string_view lineBreak)
{
    BenchFolder folder;
    const std::string text = bench::ChatLines(state.range(0), lineBreak);
    folder.Write("QLX_file.txt", text);
    chat::MainFields fields;
    fields.Path = folder.Slash();
    chat::HistoryFile file;
    if (!Run(state, [&] { file.ReadHistory(fields); })) return;
    for (auto _ : state) {
        const chat::HistoryMark before = file.Mark();
        if (!Run(state, [&] { file.ReadHistory(fields); })) break;
        if (chat::ChangeBetween(before, file.Mark(), file.Caret()).kind !=
            HistoryChange::Kind::None) {
            state.SkipWithError("the unchanged file read as changed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void UnchangedTick(benchmark::State& state) { UnchangedTick(state, "\r\n"); }
void UnchangedTickLf(benchmark::State& state) { UnchangedTick(state, "\n"); }

// A tick that finds one line added by another computer since the last one.
void AppendedTick(benchmark::State& state)
{
    BenchFolder folder;
    const std::string text = bench::ChatLines(state.range(0));
    folder.Write("QLX_file.txt", text);
    chat::MainFields fields;
    fields.Path = folder.Slash();
    chat::HistoryFile file;
    // A few ticks first: the buffers double their room on the first growths, once, and a session
    // then runs long on them.
    for (int warmUp = 0; warmUp < 3; ++warmUp) {
        folder.Append("QLX_file.txt", bench::NextLine());
        if (!Run(state, [&] {
                chat::HistoryReading result;
                file.FetchTick(fields, result);
                file.TakeIn(result);
            }))
            return;
    }
    bench::Growth growth(text.size());
    for (auto _ : state) {
        state.PauseTiming();
        growth.Add(folder, text, [&] { Run(state, [&] { file.ReadHistory(fields); }); });
        const chat::HistoryMark before = file.Mark();
        state.ResumeTiming();
        if (!Run(state, [&] {
                chat::HistoryReading result;
                file.FetchTick(fields, result);
                file.TakeIn(result);
            }))
            break;
        if (chat::ChangeBetween(before, file.Mark(), file.Caret()).kind !=
            HistoryChange::Kind::Extended) {
            state.SkipWithError("the grown file did not read as extended");
            break;
        }
    }
}

// The bare work of a send that keeps other computers' lines: open the file for writing, read it
// whole into a reused buffer, write the line at its end, close.
void BareReadAppend(benchmark::State& state)
{
    BenchFolder folder;
    folder.Write("QLX_file.txt", bench::ChatLines(state.range(0)));
    const std::string path = folder.HistoryFile();
    std::string buffer;
    for (auto _ : state) {
        const std::string line = bench::NextLine();
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct stat info = {};
        ::fstat(fd, &info);
        buffer.resize(static_cast<std::size_t>(info.st_size));
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        const ssize_t put = ::pwrite(fd, line.data(), line.size(), got);
        ::close(fd);
        benchmark::DoNotOptimize(put);
    }
}

// The least a send that keeps other computers' lines can do: open the file for appending, ask
// which file it is, take the exclusive lock, read from the overlap's start until a read returns
// nothing, compare, write the line, have the file system confirm it (a flush, a close), close.
// `held` is the file as the sender knows it, and grows by the line; `buffer` is reused.
void BareSend(const std::string& path, const std::string& line, std::string& held,
              std::string& buffer)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    struct stat info = {};
    ::fstat(fd, &info);
    bench::LockWholeFile(fd, F_WRLCK, false);
    const auto start =
        static_cast<off_t>(chat::TickReadStart(static_cast<std::size_t>(info.st_size)));
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), start);
    const ssize_t after = ::pread(fd, buffer.data() + got, buffer.size() - got, start + got);
    bool same = after == 0 && static_cast<std::size_t>(start + got) == held.size() &&
                std::memcmp(buffer.data(), held.data() + start, static_cast<std::size_t>(got)) == 0;
    benchmark::DoNotOptimize(same);
    const ssize_t put = ::write(fd, line.data(), line.size());
    benchmark::DoNotOptimize(put);
    ::fdatasync(fd);
    ::close(::dup(fd));
    ::close(fd);
    held += line;
}

void BareOpenLockReadOverlapAppend(benchmark::State& state)
{
    BenchFolder folder;
    const std::string text = bench::ChatLines(state.range(0));
    folder.Write("QLX_file.txt", text);
    const std::string path = folder.HistoryFile();
    std::string held = text;
    std::string buffer(4 * chat::kSampleBlock, '\0');
    for (auto _ : state) BareSend(path, bench::NextLine(), held, buffer);
}

// The bare send inside the least the side lock costs: the holder file of the process's spare
// folder written over, the folder moved into place; the bare send; the folder moved back to the
// spare's name.
void BareSideLockedAppend(benchmark::State& state)
{
    BenchFolder folder;
    const std::string text = bench::ChatLines(state.range(0));
    folder.Write("QLX_file.txt", text);
    const std::string path = folder.HistoryFile();
    const std::string lock = path + ".korvel-lock";
    const std::string spare = lock + ".spare-0123456789abcdef01234567";
    const std::string holder(300, 'h');
    ::mkdir(spare.c_str(), 0777);
    std::string held = text;
    std::string buffer(4 * chat::kSampleBlock, '\0');
    for (auto _ : state) {
        const std::string line = bench::NextLine();
        const int side = ::open((spare + "/holder.txt").c_str(),
                                O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        const ssize_t wrote = ::write(side, holder.data(), holder.size());
        benchmark::DoNotOptimize(wrote);
        ::close(side);
        ::rename(spare.c_str(), lock.c_str());
        BareSend(path, line, held, buffer);
        ::rename(lock.c_str(), spare.c_str());
    }
}

// The least any lock made of a folder costs: the folder made at the lock's name, the bare send,
// the folder removed. Nothing names its holder, so a lock left behind could only go stale: the
// floor under the side lock, not a lock the program could use.
void BareFolderLockedAppend(benchmark::State& state)
{
    BenchFolder folder;
    const std::string text = bench::ChatLines(state.range(0));
    folder.Write("QLX_file.txt", text);
    const std::string path = folder.HistoryFile();
    const std::string lock = path + ".korvel-lock";
    std::string held = text;
    std::string buffer(4 * chat::kSampleBlock, '\0');
    for (auto _ : state) {
        const std::string line = bench::NextLine();
        ::mkdir(lock.c_str(), 0777);
        BareSend(path, line, held, buffer);
        ::rmdir(lock.c_str());
    }
}

// Send: the line goes onto the file under the side lock and the exclusive lock, and the window's
// copy follows.
void Send(benchmark::State& state)
{
    BenchFolder folder;
    folder.Write("QLX_file.txt", bench::ChatLines(state.range(0)));
    chat::MainFields fields;
    fields.Path = folder.Slash();
    chat::HistoryFile file;
    if (!Run(state, [&] { file.ReadHistory(fields); })) return;
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        if (!Run(state, [&] { file.AppendLine(fields, "warm-up"); })) return;
    for (auto _ : state) {
        const std::string line = bench::NextLine();
        const std::string_view text = std::string_view(line).substr(0, line.size() - 2);
        if (!Run(state, [&] { file.AppendLine(fields, text); })) break;
    }
}

// 15 MiB: the size the window's figures are also taken at (the capacity is 64 MiB).
BENCHMARK(BareReadCompare)
    ->Arg(64 * kKiB)
    ->Arg(kMiB)
    ->Arg(10 * kMiB)
    ->Arg(15 * kMiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BareOpenLockReadOverlap)
    ->Arg(kMiB)
    ->Arg(10 * kMiB)
    ->Arg(15 * kMiB)
    ->Arg(60 * kMiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(UnchangedRefreshTick)
    ->Arg(kMiB)
    ->Arg(10 * kMiB)
    ->Arg(15 * kMiB)
    ->Arg(60 * kMiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(UnchangedRefreshTickLf)
    ->Arg(kMiB)
    ->Arg(15 * kMiB)
    ->Arg(60 * kMiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(UnchangedTick)
    ->Arg(64 * kKiB)
    ->Arg(kMiB)
    ->Arg(10 * kMiB)
    ->Arg(15 * kMiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(UnchangedTickLf)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppendedTick)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareReadAppend)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareOpenLockReadOverlapAppend)
    ->Arg(kMiB)
    ->Arg(15 * kMiB)
    ->Arg(60 * kMiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BareSideLockedAppend)
    ->Arg(kMiB)
    ->Arg(15 * kMiB)
    ->Arg(60 * kMiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BareFolderLockedAppend)
    ->Arg(kMiB)
    ->Arg(15 * kMiB)
    ->Arg(60 * kMiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Send)->Arg(kMiB)->Arg(10 * kMiB)->Arg(15 * kMiB)->Arg(60 * kMiB)->Unit(
    benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    using bench::Ratio;
    std::vector<Ratio> ratios;
    for (const char* size : {"1048576", "10485760", "15728640", "62914560"}) {
        ratios.push_back({std::string("unchanged tick / bare open + lock + read of the last ") +
                              "bytes, " + size + " B",
                          std::string("UnchangedRefreshTick/") + size,
                          std::string("BareOpenLockReadOverlap/") + size, "<= 1.2", 1.2});
        if (std::string(size) != "10485760") {
            ratios.push_back(
                {std::string("unchanged tick, lone LFs / bare open + lock + read of ") +
                     "the last bytes, " + size + " B",
                 std::string("UnchangedRefreshTickLf/") + size,
                 std::string("BareOpenLockReadOverlap/") + size, "<= 1.2", 1.2});
            // The program's send takes the side lock; the bare one takes none.
            ratios.push_back({std::string("send (side lock) / bare open + lock + overlap read + ") +
                                  "append + flush, " + size + " B",
                              std::string("Send/") + size,
                              std::string("BareOpenLockReadOverlapAppend/") + size, "<= 1.5", 1.5});
            ratios.push_back({std::string("bare send with a side lock / bare send, ") + size + " B",
                              std::string("BareSideLockedAppend/") + size,
                              std::string("BareOpenLockReadOverlapAppend/") + size, ""});
            ratios.push_back(
                {std::string("bare send with a bare folder lock / bare send, ") + size + " B",
                 std::string("BareFolderLockedAppend/") + size,
                 std::string("BareOpenLockReadOverlapAppend/") + size, ""});
            ratios.push_back(
                {std::string("send (side lock) / bare send with a side lock, ") + size + " B",
                 std::string("Send/") + size, std::string("BareSideLockedAppend/") + size, ""});
        }
    }
    for (const char* size : {"1048576", "10485760", "15728640"}) {
        // What a whole read costs, in ticks: it comes only when the file changed otherwise.
        ratios.push_back({std::string("whole read / unchanged tick, ") + size + " B",
                          std::string("UnchangedTick/") + size,
                          std::string("UnchangedRefreshTick/") + size, ""});
    }
    for (const char* size : {"65536", "1048576", "10485760", "15728640"}) {
        const bool targeted = std::string(size) != "65536";
        ratios.push_back({std::string("whole read / bare read + compare, ") + size + " B",
                          std::string("UnchangedTick/") + size,
                          std::string("BareReadCompare/") + size, targeted ? "<= 1.2" : "",
                          targeted ? 1.2 : 0});
    }
    for (const char* size : {"1048576", "10485760"}) {
        ratios.push_back({std::string("LF-only tick / CR LF tick, ") + size + " B",
                          std::string("UnchangedTickLf/") + size,
                          std::string("UnchangedTick/") + size, "<= 2", 2});
        ratios.push_back({std::string("tick after one line (core) / unchanged, ") + size + " B",
                          std::string("AppendedTick/") + size,
                          std::string("UnchangedRefreshTick/") + size, ""});
        ratios.push_back({std::string("send / bare read + append, ") + size + " B",
                          std::string("Send/") + size, std::string("BareReadAppend/") + size, ""});
    }
    return bench::RunWithRatios(argc, argv, ratios);
}
