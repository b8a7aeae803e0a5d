// Holds the history file open for writing, as an instance does while it sends, for as long as a
// test wants: the other side of "a write is waited for while someone else holds the file".
//
//   history_holder FILE RELEASE_FILE
//
// Prints "held" once it holds FILE's side lock and then its exclusive lock (and, on Windows, its
// no-sharing open); when RELEASE_FILE exists it appends the line "holder:  released" and lets go.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/LockedFile.h"
#include "platform/SideLock.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: history_holder FILE RELEASE_FILE\n");
        return 2;
    }
    try {
        // A hold longer than the side lock's freshness is never broken here: the test ends sooner.
        const platform::SideLock side = platform::SideLock::Take(argv[1], std::chrono::seconds(10));
        const platform::LockedFile file =
            platform::LockedFile::OpenForWrite(argv[1], std::chrono::seconds(10));
        std::printf("held\n");
        std::fflush(stdout);
        while (!std::filesystem::exists(argv[2]))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string text;
        file.ReadAll(text);
        std::string line = !text.empty() && !text.ends_with("\r\n") ? "\r\n" : "";
        line += "holder:  released\r\n";
        file.Append(line);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "history_holder: %s\n", error.what());
        return 1;
    }
    return 0;
}
