#pragma once
// The history files the benchmarks read: chat lines as people write them (Windows-1251, Russian
// and Latin, session markers among the messages), in a fresh folder that is removed afterwards.
// Every file is written before it is timed, so it lies in the page cache and each read is warm.
// Files are written in large pieces: a file written a line at a time is slower to read from the
// page cache (smaller pages there), for the tick and its baseline alike.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace bench {

class BenchFolder {
public:
    BenchFolder();
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // The folder as a history Path text, with its trailing separator.
    std::string Slash() const { return path_.string() + "/"; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string HistoryFile() const { return File("QLX_file.txt"); }

    void Write(const std::string& name, std::string_view bytes) const;
    void Append(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// Whole chat lines, each ended by `lineBreak`, until the text is at least `bytes` long.
std::string ChatLines(std::size_t bytes, std::string_view lineBreak = "\r\n");

// Writes ChatLines(bytes) into the file at `path` a piece at a time, so that writing a large
// history does not raise the writer's own peak memory.
void WriteChatLines(const std::string& path, std::size_t bytes);

// The bytes this process has read through system calls so far (the kernel's own count).
std::int64_t BytesReadSoFar();

// Takes a lock of `type` over the whole file, as a bare baseline does: waiting for it
// (F_OFD_SETLKW) or only trying (F_OFD_SETLK).
void LockWholeFile(int fd, short type, bool wait);

// One more message line, different each call, with its CR LF.
std::string NextLine();

// Adds a line to a history file for each tick of a benchmark, keeping the file within 1% of its
// first size, so that the ticks measured all read about the same amount: once the lines added
// pass that, the file gets its first text back and `reread` runs, for the reader to take it in
// before the next line.
class Growth {
public:
    explicit Growth(std::size_t size) : size_(size) {}
    void Add(const BenchFolder& folder, std::string_view text, const std::function<void()>& reread,
             const std::string& name = "QLX_file.txt");

private:
    std::size_t size_;
    std::size_t added_ = 0;
};

}  // namespace bench
