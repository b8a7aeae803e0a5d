// A stand-in for one user's instance in the cross-process tests: it sends numbered lines into a
// shared history folder, only refreshes, or clears it, and reports any failure on stderr and in
// its exit code.
//
//   history_writer FOLDER/ NAME COUNT send|refresh|clear [PERIOD_MS]
//
// A refresher given COUNT 0 ticks until the file named in HISTORY_WRITER_STOP exists, then on for
// the bound within which a tick shows a change (chat::kQuietTicksFor); with HISTORY_WRITER_SHOWN
// set, it then writes the history it shows into that file. A sender given COUNT 0 sends until that
// file exists.
//
// With HISTORY_WRITER_FIRST_TICK set, a sender refreshes once before its first step, as a window
// does when its session starts, so that its first send reads only the file's last bytes.
//
// With HISTORY_WRITER_SPLIT naming a file, the steps before it appeared are reported apart, as
// "NAME before: ...".
//
// With a period, each step starts that long after the one before, as a window's timer ticks, and
// at the end the writer prints on stderr how long its steps took: "NAME: steps N, longest L ms,
// mean M ms, median D ms, p90 P ms, late K, busy B, refused R, given up G, took T s" (K: steps
// that ended after the next one was due; B, R and G: below; T: from the first step's start to the
// last one's end).
//
// A file that others held for longer than an instance waits is reported as busy ("Device or
// resource busy"; on Windows, as locked or in use by another process): on a crowded share or a
// loaded machine that is expected. The writer does what the window does with it: a busy send is
// tried again with the same text 0.1 s after each refusal, each try waiting its own while for the
// file, until HISTORY_WRITER_BUSY_SECONDS (10, the window's bound) after its first try; a refusal
// after that is the user's box, and the send is given up and fails the writer. A busy refresh or
// clear waits for the next step, except a refresher's last tick, which is tried again as a send is.
// B counts the refusals, R the sends refused at least once, G the sends given up. After that line
// comes "NAME: longest try L ms": the longest single try, refused or done. A test in which the file
// is held for long on purpose sets a longer bound. With HISTORY_WRITER_SEND_AGAIN set, a send given
// up is what a user does after the box: the same text sent again, with another 10 s, up to six
// times before the writer fails (G still counts each box), for a test that reports boxes rather
// than fails on them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/RunNow.h"
#include "chat/BusyRetry.h"
#include "chat/Chat.h"
#include "platform/ErrorCodes.h"
#include "platform/Failure.h"
#include "platform/SystemErrorText.h"

namespace {

using Clock = std::chrono::steady_clock;

// As the window: a busy send is tried again for this long after its first try, pausing this long
// between tries, before its box.
constexpr std::chrono::milliseconds kBusyRetryFor = chat::kBusySendRetry;
using chat::kBusyPause;

bool IsBusy(const platform::Failure& failure)
{
    const std::string_view message = failure.what();
    return message.ends_with(". " + platform::SystemErrorText(platform::kErrorBusy)) ||
           message.ends_with(". " + platform::SystemErrorText(platform::kErrorInUse));
}

// How long the steps took, for the report.
struct Steps {
    std::vector<double> durations;  // of each step, in ms
    double total = 0;
    int late = 0;
    int busy = 0;
    int refused = 0;
    int givenUp = 0;
    Clock::time_point first;
    Clock::time_point last;

    void Add(Clock::time_point start, Clock::time_point end, Clock::time_point nextDue)
    {
        if (durations.empty()) first = start;
        last = end;
        durations.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        total += durations.back();
        late += end > nextDue;
    }

    void Print(const std::string& name)
    {
        if (durations.empty()) return;
        std::vector<double> sorted = durations;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double share) {
            const auto index = static_cast<std::size_t>(share * sorted.size());
            return sorted[std::min(sorted.size() - 1, index)];
        };
        std::fprintf(stderr,
                     "%s: steps %zu, longest %.1f ms, mean %.1f ms, median %.1f ms, p90 %.1f ms, "
                     "late %d, busy %d, refused %d, given up %d, took %.1f s\n",
                     name.c_str(), sorted.size(), sorted.back(), total / sorted.size(), at(0.5),
                     at(0.9), late, busy, refused, givenUp,
                     std::chrono::duration<double>(last - first).count());
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: history_writer FOLDER/ NAME COUNT send|refresh|clear [PERIOD_MS]\n");
        return 2;
    }
    chat::MainFields fields;
    fields.Path = argv[1];
    fields.Name = argv[2];
    const int count = std::atoi(argv[3]);
    const bool sending = std::string(argv[4]) == "send";
    const bool clearing = std::string(argv[4]) == "clear";
    const std::chrono::milliseconds period(argc == 6 ? std::atoi(argv[5]) : 0);
    settings::Settings settings("/nonexistent/", "/nonexistent/");
    chat::Chat chat(fields, settings, [] { return chat::Stamp{"0:00:00", "01.01.2000"}; });

    Steps counted;
    Steps before;  // the steps before HISTORY_WRITER_SPLIT appeared
    int failures = 0;
    const char* stop = std::getenv("HISTORY_WRITER_STOP");
    const char* split = std::getenv("HISTORY_WRITER_SPLIT");
    const bool untilStopped = !clearing && count == 0 && stop != nullptr;
    const bool sendAgain = std::getenv("HISTORY_WRITER_SEND_AGAIN") != nullptr;
    constexpr int kBoxesInARow = 6;
    const char* busySecondsSet = std::getenv("HISTORY_WRITER_BUSY_SECONDS");
    const std::chrono::milliseconds busyRetryFor =
        busySecondsSet ? std::chrono::seconds(std::atoi(busySecondsSet)) : kBusyRetryFor;
    double longestTry = 0;  // ms
    bool lastTick = false;
    bool splitDone = false;
    std::optional<Clock::time_point> stopSeen;
    if (sending && std::getenv("HISTORY_WRITER_FIRST_TICK")) {
        try {
            RunNow(chat.RefreshSteps());
        } catch (const platform::Failure&) {
            // a tick that fails leaves the whole read to the first send
        }
    }
    Clock::time_point due = Clock::now();
    for (int i = 0; i < count || (untilStopped && !lastTick); ++i) {
        // The ticks go on for as long as a tick may show a change late (chat::kQuietTicksFor)
        // after the stop file appeared: the last one shows the file as it was then.
        if (untilStopped && !stopSeen && std::filesystem::exists(stop)) stopSeen = Clock::now();
        if (sending && stopSeen) break;
        if (stopSeen) lastTick = Clock::now() - *stopSeen >= chat::kQuietTicksFor;
        std::this_thread::sleep_until(due);
        if (split && !splitDone && std::filesystem::exists(split)) {
            splitDone = true;
            before = std::move(counted);
            counted = Steps{};
        }
        const Clock::time_point start = Clock::now();
        Clock::time_point firstTry = start;
        int boxes = 0;
        for (int tries = 1;; ++tries) {
            const Clock::time_point tryStart = Clock::now();
            const auto tryEnded = [&] {
                longestTry = std::max(
                    longestTry,
                    std::chrono::duration<double, std::milli>(Clock::now() - tryStart).count());
            };
            try {
                if (sending) {
                    fields.Edit = std::to_string(i);
                    RunNow(chat.SendSteps());
                    // A line written is a line the sender has been told about: say so, so a test
                    // that kills senders knows which lines must be in the file.
                    std::printf("%d\n", i);
                    std::fflush(stdout);
                } else if (clearing) {
                    RunNow(chat.ClearSteps());
                    std::printf("%d\n", i);  // clears done
                    std::fflush(stdout);
                } else {
                    RunNow(chat.RefreshSteps());
                    std::printf("%d\n", i);  // ticks done, for a test that waits for the first
                    std::fflush(stdout);
                }
                tryEnded();
                break;
            } catch (const platform::Failure& failure) {
                tryEnded();
                std::fprintf(stderr, "%s: %s\n", argv[2], failure.what());
                if (!IsBusy(failure)) {
                    ++failures;
                    break;
                }
                ++counted.busy;
                counted.refused += tries == 1;
                if (!sending && !lastTick) break;  // the last tick must show the file
                if (Clock::now() - firstTry >= busyRetryFor) {
                    ++counted.givenUp;
                    if (!sendAgain || ++boxes == kBoxesInARow) {
                        ++failures;
                        break;
                    }
                    firstTry = Clock::now();
                }
                std::this_thread::sleep_for(kBusyPause);
            }
        }
        due += period;
        counted.Add(start, Clock::now(), due);
    }
    if (period.count() > 0) {
        if (splitDone) before.Print(std::string(argv[2]) + " before");
        counted.Print(argv[2]);
        std::fprintf(stderr, "%s: longest try %.1f ms\n", argv[2], longestTry);
    }
    if (const char* shown = std::getenv("HISTORY_WRITER_SHOWN"))
        std::ofstream(shown, std::ios::binary | std::ios::trunc) << chat.History();
    return failures == 0 ? 0 : 1;
}
