// A stand-in for one user's instance in the cross-process tests: it sends numbered lines into a
// shared history folder, or only refreshes, and reports any failure on stderr and in its exit
// code.
//
//   history_writer FOLDER/ NAME COUNT send|refresh
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chat/Chat.h"
#include "platform/Failure.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: history_writer FOLDER/ NAME COUNT send|refresh\n");
        return 2;
    }
    chat::MainFields fields;
    fields.Path = argv[1];
    fields.Name = argv[2];
    const int count = std::atoi(argv[3]);
    const bool sending = std::string(argv[4]) == "send";
    settings::Settings settings("/nonexistent/", "/nonexistent/");
    chat::Chat chat(fields, settings, [] { return chat::Stamp{"0:00:00", "01.01.2000"}; });

    int failures = 0;
    for (int i = 0; i < count; ++i) {
        try {
            if (sending) {
                fields.Edit = std::to_string(i);
                chat.Send();
                // A line written is a line the sender has been told about: say so, so a test that
                // kills senders knows which lines must be in the file.
                std::printf("%d\n", i);
                std::fflush(stdout);
            } else {
                chat.Refresh();
            }
        } catch (const platform::Failure& failure) {
            std::fprintf(stderr, "%s: %s\n", argv[2], failure.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
