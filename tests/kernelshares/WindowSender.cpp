// A sender that treats a busy file as the main window does: the user presses Enter every PERIOD_MS
// with the next numbered line, the sends run one at a time in the order of their Enters, and one
// refused as busy is tried again by itself 0.1 s later, until the window's bound after its first
// try (10 s). Then the window gives it up with a box and puts its text back; the user closes the
// box and sends the text again, and so does this sender, at once, with the bound begun anew.
// WINDOW_SENDER_GIVE_UP_MS sets that bound (0: never given up).
//
//   window_sender FOLDER/ NAME COUNT PERIOD_MS
//
// Prints each line's number on stdout once it is written, and at the end on stderr:
// "NAME: sends N, median M ms, longest L ms, busy B, given up G", each send's time taken from its
// Enter to its end (the wait behind the sends before it, and any box, included: what the user
// sees), G the boxes. Exits 1 when a send failed otherwise than busy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "chat/BusyRetry.h"
#include "chat/Chat.h"
#include "platform/Failure.h"
#include "support/RunNow.h"

namespace {

using Clock = std::chrono::steady_clock;

using chat::kBusyPause;
// The main window's bound for a busy send.
constexpr std::chrono::milliseconds kGiveUpAfter = chat::kBusySendRetry;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: window_sender FOLDER/ NAME COUNT PERIOD_MS\n");
        return 2;
    }
    chat::MainFields fields;
    fields.Path = argv[1];
    fields.Name = argv[2];
    const std::string name = argv[2];
    const int count = std::atoi(argv[3]);
    const std::chrono::milliseconds period(std::atoi(argv[4]));
    const char* giveUpSet = std::getenv("WINDOW_SENDER_GIVE_UP_MS");
    const std::chrono::milliseconds giveUp =
        giveUpSet ? std::chrono::milliseconds(std::atoi(giveUpSet)) : kGiveUpAfter;
    settings::Settings settings("/nonexistent/", "/nonexistent/");
    chat::Chat chat(fields, settings, [] { return chat::Stamp{"0:00:00", "01.01.2000"}; });

    std::vector<double> taken;  // ms, from each Enter to its send's end
    int busy = 0;
    int givenUp = 0;
    int failed = 0;
    const Clock::time_point first = Clock::now();
    for (int i = 0; i < count; ++i) {
        // The Enter of line i came at its time; its send begins when the ones before it are done.
        const Clock::time_point enter = first + i * period;
        std::this_thread::sleep_until(enter);
        Clock::time_point firstTry = Clock::now();
        for (;;) {
            try {
                fields.Edit = std::to_string(i);
                RunNow(chat.SendSteps());
                std::printf("%d\n", i);
                std::fflush(stdout);
                break;
            } catch (const platform::Failure& failure) {
                if (!failure.Busy()) {
                    std::fprintf(stderr, "%s: failed: %s\n", name.c_str(), failure.what());
                    ++failed;
                    break;
                }
                ++busy;
                if (giveUp.count() > 0 && Clock::now() - firstTry >= giveUp) {
                    std::fprintf(stderr, "%s: given up, sent again: %s\n", name.c_str(),
                                 failure.what());
                    ++givenUp;
                    firstTry = Clock::now();
                    continue;
                }
                std::this_thread::sleep_for(kBusyPause);
            }
        }
        taken.push_back(std::chrono::duration<double, std::milli>(Clock::now() - enter).count());
    }
    std::vector<double> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    std::fprintf(stderr, "%s: sends %zu, median %.1f ms, longest %.1f ms, busy %d, given up %d\n",
                 name.c_str(), sorted.size(), sorted.empty() ? 0 : sorted[sorted.size() / 2],
                 sorted.empty() ? 0 : sorted.back(), busy, givenUp);
    return failed == 0 ? 0 : 1;
}
