// A participant whose program takes no lock: for each line it reads the whole history file, adds
// the line to that text and writes the whole text back, emptying the file first. Between its read
// and its write, lines that others add are lost, and while it rewrites, a reader may see the file
// empty or half written. Race tests run it beside Korvel's own senders.
//
//   unlocked_peer FILE PREFIX COUNT [--pause MS]
//
// Line i is PREFIX followed by i. It is added as the chat adds a line to its text: after an empty
// text, or one that ends with CR LF, the line and then CR LF; otherwise CR LF and then the line.
// Each line written is printed on stdout once the file is closed; a failed step is reported on
// stderr, and the exit code is 1 when any step failed. --pause waits that long after each line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The whole file, or "" when there is none yet. False when it cannot be read.
bool ReadWhole(const char* path, std::string& text)
{
    text.clear();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    char chunk[65536];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    const int error = got < 0 ? errno : 0;
    close(fd);
    errno = error;
    return error == 0;
}

bool WriteWhole(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : EIO;
            close(fd);
            errno = error;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return close(fd) == 0;
}

void AddLine(std::string& text, const std::string& line)
{
    const bool endsWithBreak = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    if (text.empty() || endsWithBreak)
        text += line + "\r\n";
    else
        text += "\r\n" + line;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool paused = argc == 6 && std::strcmp(argv[4], "--pause") == 0;
    if (argc != 4 && !paused) {
        std::fprintf(stderr, "usage: unlocked_peer FILE PREFIX COUNT [--pause MS]\n");
        return 2;
    }
    const char* path = argv[1];
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    const std::chrono::milliseconds pause(paused ? std::atoi(argv[5]) : 0);

    int failures = 0;
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!ReadWhole(path, text)) {
            std::fprintf(stderr, "unlocked_peer: read %s: %s\n", path, std::strerror(errno));
            ++failures;
            continue;
        }
        AddLine(text, prefix + std::to_string(i));
        if (!WriteWhole(path, text)) {
            std::fprintf(stderr, "unlocked_peer: write %s: %s\n", path, std::strerror(errno));
            ++failures;
            continue;
        }
        std::printf("%d\n", i);
        std::fflush(stdout);
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return failures == 0 ? 0 : 1;
}
