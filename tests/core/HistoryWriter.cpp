// A stand-in for one user's instance in the cross-process tests: it sends numbered lines into a
// shared history folder, or only refreshes, and reports any failure on stderr and in its exit
// code.
//
//   history_writer FOLDER/ NAME COUNT send|refresh [PERIOD_MS]
//
// A refresher given COUNT 0 ticks until the file named in HISTORY_WRITER_STOP exists, then once
// more; with HISTORY_WRITER_SHOWN set, it then writes the history it shows into that file.
//
// With a period, each step starts that long after the one before, as a window's timer ticks, and
// at the end the writer prints on stderr how long its steps took: "NAME: steps N, longest L ms,
// mean M ms, late K, busy B" (K: steps that ended after the next one was due; B: below).
//
// A file that others held for longer than an instance waits is reported as busy ("Device or
// resource busy"; on Windows, as locked or in use by another process): on a crowded share or a loaded machine that is expected, and the user simply
// sends again. So does the writer: a busy send is tried again with the same text, a busy refresh
// waits for the next step; each is reported on stderr and counted, and is not a failure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "chat/Chat.h"
#include "platform/ErrorCodes.h"
#include "platform/Failure.h"
#include "platform/SystemErrorText.h"

namespace {

// A send refused as busy this many times in a row is a failure: the file is held, not crowded.
constexpr int kBusyTries = 50;

bool IsBusy(const platform::Failure& failure)
{
    const std::string_view message = failure.what();
    return message.ends_with(". " + platform::SystemErrorText(platform::kErrorBusy)) ||
           message.ends_with(". " + platform::SystemErrorText(platform::kErrorInUse));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: history_writer FOLDER/ NAME COUNT send|refresh [PERIOD_MS]\n");
        return 2;
    }
    chat::MainFields fields;
    fields.Path = argv[1];
    fields.Name = argv[2];
    const int count = std::atoi(argv[3]);
    const bool sending = std::string(argv[4]) == "send";
    const std::chrono::milliseconds period(argc == 6 ? std::atoi(argv[5]) : 0);
    settings::Settings settings("/nonexistent/", "/nonexistent/");
    chat::Chat chat(fields, settings, [] { return chat::Stamp{"0:00:00", "01.01.2000"}; });

    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    Clock::duration total{};
    int late = 0;
    int busy = 0;
    int failures = 0;
    Clock::time_point due = Clock::now();
    const char* stop = std::getenv("HISTORY_WRITER_STOP");
    const bool untilStopped = !sending && count == 0 && stop != nullptr;
    bool lastTick = false;
    int steps = 0;
    for (int i = 0; i < count || (untilStopped && !lastTick); ++i, ++steps) {
        if (untilStopped) lastTick = std::filesystem::exists(stop);
        std::this_thread::sleep_until(due);
        const Clock::time_point start = Clock::now();
        for (int tries = 1;; ++tries) {
            try {
                if (sending) {
                    fields.Edit = std::to_string(i);
                    chat.Send();
                    // A line written is a line the sender has been told about: say so, so a test
                    // that kills senders knows which lines must be in the file.
                    std::printf("%d\n", i);
                    std::fflush(stdout);
                } else {
                    chat.Refresh();
                    std::printf("%d\n", i);  // ticks done, for a test that waits for the first
                    std::fflush(stdout);
                }
                break;
            } catch (const platform::Failure& failure) {
                std::fprintf(stderr, "%s: %s\n", argv[2], failure.what());
                if (!IsBusy(failure) || tries == kBusyTries) {
                    ++failures;
                    break;
                }
                ++busy;
                if (!sending && !lastTick) break;  // the last tick must show the file
            }
        }
        const Clock::time_point end = Clock::now();
        longest = std::max(longest, end - start);
        total += end - start;
        due += period;
        late += period.count() > 0 && end > due;
    }
    if (period.count() > 0 && steps > 0) {
        using Ms = std::chrono::duration<double, std::milli>;
        std::fprintf(stderr, "%s: steps %d, longest %.1f ms, mean %.1f ms, late %d, busy %d\n",
                     argv[2], steps, Ms(longest).count(), Ms(total).count() / steps, late, busy);
    }
    if (const char* shown = std::getenv("HISTORY_WRITER_SHOWN"))
        std::ofstream(shown, std::ios::binary | std::ios::trunc) << chat.History();
    return failures == 0 ? 0 : 1;
}
