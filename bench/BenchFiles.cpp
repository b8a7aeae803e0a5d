/*
 * Generates chat history text and puts it into a temporary folder, with helpers to lock the file
 * and count the bytes read. All generated text comes from Line, which depends only on its index,
 * so equal sizes give equal bytes on every run. Growth builds on the folder's Write and Append and
 * on NextLine, whose counter is shared by the whole process. Failed writes throw instead of
 * leaving a short file to be measured.
 */
#include "BenchFiles.h"

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace bench {
namespace {

// Russian words as Windows-1251 bytes, as the file holds them.
constexpr std::string_view kNames[] = {"Gurvo", "\xc0\xed\xed\xe0", "Boris_K", "admin"};
constexpr std::string_view kMessages[] = {
    "\xcf\xf0\xe8\xe2\xe5\xf2, \xea\xe0\xea \xe4\xe5\xeb\xe0?",
    "the build on the second floor is green again",
    "\xef\xee\xf1\xec\xee\xf2\xf0\xe8 \xef\xe0\xef\xea\xf3 X:/TEMP/, \xf2\xe0\xec \xe2\xf1\xb8",
    "ok",
    "lunch at 13:00? \xe2 \xf1\xf2\xee\xeb\xee\xe2\xee\xe9 \xed\xe0 \xef\xe5\xf0\xe2\xee\xec",
};

std::string Line(std::size_t i)
{
    const std::string_view name = kNames[i % std::size(kNames)];
    if (i % 17 == 0)
        return "{ \xd1\xe5\xe0\xed\xf1 \xed\xe0\xf7\xe0\xf2 " + std::string(name) +
               "-9:41:07-12.03.2026 }";
    // Message 6 is kNames[2] with kMessages[1], ending in " #6". Four names and five messages give
    // 20 pairings before one repeats.
    return std::string(name) + ":  " + std::string(kMessages[i % std::size(kMessages)]) + " #" +
           std::to_string(i);
}

}  // namespace

BenchFolder::BenchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the pattern must be a writable string.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

BenchFolder::~BenchFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void BenchFolder::Write(const std::string& name, std::string_view bytes) const
{
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a write error while it can still be thrown; a failed open ends up
    // here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + File(name));
}

void BenchFolder::Append(const std::string& name, std::string_view bytes) const
{
    std::ofstream out(File(name), std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot append to " + File(name));
}

std::string ChatLines(std::size_t bytes, std::string_view lineBreak)
{
    std::string text;
    text.reserve(bytes + 128);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += Line(i);
        text += lineBreak;
    }
    return text;
}

void WriteChatLines(const std::string& path, std::size_t bytes)
{
    // In pieces of a mebibyte: the same large writes as a whole text, and so the same kind of
    // pages in the page cache, whose size a read depends on.
    constexpr std::size_t kPiece = 1 << 20;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string piece;
    std::size_t written = 0;
    // Counts written and pending bytes together, so it stops at the same line as ChatLines.
    for (std::size_t i = 0; written + piece.size() < bytes; ++i) {
        piece += Line(i);
        piece += "\r\n";
        if (piece.size() >= kPiece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            written += piece.size();
            piece.clear();
        }
    }
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string NextLine()
{
    static std::size_t count = 0;
    return Line(1000003 + count++) + "\r\n";
}

void Growth::Add(const BenchFolder& folder, std::string_view text,
                 const std::function<void()>& reread, const std::string& name)
{
    // Checked before appending: for a size of 1000000, the reset comes on the first call after
    // more than 10000 bytes were added.
    if (added_ > size_ / 100) {
        folder.Write(name, text);
        added_ = 0;
        reread();
    }
    const std::string line = NextLine();
    folder.Append(name, line);
    added_ += line.size();
}

void LockWholeFile(int fd, short type, bool wait)
{
    // Zeroed start and length cover the file to its end, however far it grows; the F_OFD commands
    // also need l_pid to be 0.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
}

std::int64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    // The file holds "key: value" pairs; 0 is returned if rchar is not found.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

}  // namespace bench
